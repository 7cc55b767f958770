// The order run on today's pages over a model of the marketplace whose quirks each row sets: what
// it adds, presses and commits is decided by what the basket holds, what answers a press is only
// what changed after it, every control is pressed once it is usable, and each wait ends by the
// run's one deadline. Expectations are what must hold whatever the page said: how many adds and
// final presses went out, and which lines the marketplace committed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeShop.h"
#include "item/AppPageAnchors.h"
#include "order/AppPageOrder.h"
#include "text/Cp932.h"

namespace kiboro::order {
namespace {

using test::FakeLivePage;
namespace anchors = app_page;

// Literals here are UTF-8; J turns them into CP932, the encoding in which the order's fields and
// the page's texts are compared. Node names such as "カラー レッド" stay UTF-8, as they only identify
// nodes inside the test.
std::string J(std::string_view utf8) { return Utf8ToCp932(utf8); }

constexpr char kItemUrl[] = "https://item.example/sim-shop/tshirt/";
// Shop draws the basket for addresses with this prefix, and the run gets the same string as its
// CartStepHost, so the two must stay equal.
constexpr char kCartOrigin[] = "https://cart.step.example";
const std::string kShop = J("シミュレータ商店");
const std::string kOtherShop = J("他のショップ");
const std::string kItem = J("テストTシャツ カラー・サイズ選択");

// A line of the basket on the marketplace's server.
struct Line {
    std::string shop;
    std::string name;
    // The chosen values joined by a space in press order: one value for the colour selector, "あり
    // あり" for the two wrapping selectors.
    std::string variant;
    int quantity = 1;
    bool operator==(const Line&) const = default;
};

// One quirk of the marketplace per field; the defaults are a page on sale that behaves.
struct Quirks {
    std::vector<Line> basket;               // what the basket holds before the run, in its groups' order
    // The rows place the order's second at 0 on this clock: the default opens the sale an hour
    // earlier, 500 opens it half a second late.
    std::int64_t saleStartMs = -3'600'000;  // when the sale starts, on the page's clock
    bool addEnabledBeforeSale = false;      // the box draws its add usable before the start
    bool staleBusyAlert = false;            // a busy alert of an earlier try stands on the item page
    // The line enters the basket at the same moment as the words, so until then a look at the
    // basket finds nothing new.
    std::int64_t addedWordsAfterMs = 100;   // the add's success words come this long after the press
    bool busyAfterAdd = false;              // the add answers busy, though the line went in
    std::int64_t finalDisabledMs = 0;       // the final button is drawn disabled this long
    bool clearDisabled = false;             // すべての選択を解除 is drawn disabled, and stays so
    bool pointsRowChecked = false;          // a checked row of the member's own outside the mail rows
    bool descriptionSaysBusy = false;       // the shop's description speaks of busy days
    bool confirmationNotice = false;        // a notice alert stands on the confirmation
    bool wrapping = false;        // two selectors (ラッピング, のし) share the labels なし/あり
    bool requiredOption = false;  // an item option to choose in the option area
    // As 0 stands for never, a line added exactly at the order's second cannot be asked for.
    std::int64_t personAddsAtMs = 0;  // the person adds a line of the same shop elsewhere then (0: never)
    std::string variant = J("レッド");
    // Shop and HandOver both read this, so the schedule and the marketplace agree on the name in
    // every row.
    std::string name = kItem;  // the item's name, as its page and the basket write it
};

// The marketplace: the item page, the basket application and what its server holds.
class Shop {
  public:
    // Basket_ copies from the member Quirks_, as the parameter has been moved from by then; this
    // relies on Quirks_ being declared before Basket_. The page's callbacks keep this object's
    // address, so it must stay in place for as long as the page is used.
    Shop(FakeLivePage& page, Quirks quirks)
        : Page_(page), Quirks_(std::move(quirks)), Basket_(Quirks_.basket) {
        // Each load draws from the state of that moment, so loading the item page again after the
        // sale's start yields a usable add button.
        page.onNavigate = [this](const std::string& url) { Draw(url); };
        if (Quirks_.personAddsAtMs != 0)
            page.At(Quirks_.personAddsAtMs, [this] {
                Basket_.push_back({kShop, J("ソックス"), J("ホワイト"), 1});
            });
        page.onPress = [this](FakeLivePage::Node& node) { return Pressed(node); };
    }
    // Filled when the final button is pressed, before the completion page is drawn, so it shows
    // what was bought even if the run misreads the answer.
    std::vector<Line> committed;
    int adds = 0;
    const std::vector<Line>& Basket() const { return Basket_; }

  private:
    using Css = std::vector<std::string>;

    void Draw(const std::string& url) {
        // The confirmation and completion pages share this origin but are drawn by presses only;
        // navigating to any address of the origin gives the basket.
        if (url.starts_with(kCartOrigin)) return DrawBasket();
        DrawItem();
    }
    // Asked once when the button is drawn and again when it is pressed. A button drawn disabled
    // before the start therefore stays disabled after it, until the page is loaded again.
    bool OnSale() const { return Page_.nowMs >= Quirks_.saleStartMs; }

    void DrawItem() {
        FakeLivePage& p = Page_;
        const std::uint64_t body = p.Add(0, "body", "BODY");
        // Hung on the body, outside the buy box and without an alert role, so these busy words
        // must not be taken for an answer to the add.
        if (Quirks_.descriptionSaysBusy)
            p.Add(body, "description", "P", {}, J("当店はアクセスが集中する日もございます"));
        const std::uint64_t box = p.Add(body, "box", "DIV", {"#rakutenLimitedId_aroundCart"});
        if (!OnSale()) p.Add(box, "period", "P", {}, J("販売期間前です"));
        const std::uint64_t area = p.Add(box, "variants", "DIV", {"[irc=SkuSelectionArea]"});
        // Draws one selector: a label and its value buttons. The node name "label value" lets
        // Siblings find a button, and the parent's "group " prefix is how Pressed recognises a
        // variant's value.
        const auto group = [&](const std::string& label, const std::vector<std::string>& values) {
            const std::uint64_t g = p.Add(area, "group " + label, "DIV");
            p.Add(g, "label " + label, "SPAN", {}, J(label) + J("：未選択"));
            for (const std::string& value : values)
                p.Add(g, label + " " + value, "BUTTON", {"button[aria-label=\"" + J(value) + "\"]"},
                      J(value));
        };
        // Both groups hold a button with the same aria-label, so the label alone finds two nodes;
        // only the group around it tells which selector it belongs to.
        if (Quirks_.wrapping) {
            group("ラッピング", {"なし", "あり"});
            group("のし", {"なし", "あり"});
        } else {
            group("カラー", {"レッド", "ブルー"});
        }
        if (Quirks_.requiredOption) {
            const std::uint64_t options = p.Add(box, "options", "DIV", {"[irc=OptionArea]"});
            const std::uint64_t option = p.Add(options, "option group", "LABEL", {}, J("メッセージカード"));
            p.Add(option, "option select", "SELECT");
        }
        const std::uint64_t quantity = p.Add(box, "quantity box", "DIV", {"[irc=Quantity]"});
        p.Get(p.Add(quantity, "quantity", "INPUT"))->value = "1";
        // Drawn with the page, before any press. A run that looks for a busy alert without
        // comparing against the state before its press would misread it as a refusal.
        if (Quirks_.staleBusyAlert)
            p.Add(box, "stale alert", "DIV", {"[role=alert]"}, J("アクセスが集中しております"));
        const std::uint64_t addBox = p.Add(box, "add box", "DIV", {"[irc=AddToCartPurchaseButtonFixed]"});
        // With addEnabledBeforeSale the button takes presses too early, and Pressed then counts
        // and refuses them.
        const bool usable = OnSale() || Quirks_.addEnabledBeforeSale;
        p.Add(addBox, "add", "BUTTON", {}, J("かごに追加"), !usable);
    }

    void DrawBasket() {
        FakeLivePage& p = Page_;
        const std::uint64_t body = p.Add(0, "body", "BODY");
        p.Add(body, "heading", "H1", {}, J("買い物かご"));
        if (Basket_.empty()) {
            p.Add(body, "empty", "P", {}, J("買い物かごに商品が入っていません"));
            return;
        }
        // Groups follow the first appearance of each shop. With another shop's mug in the basket
        // and the T-shirt added after it, the mug's group and its proceed button come first.
        std::vector<std::string> shops;
        for (const Line& line : Basket_) {
            if (std::find(shops.begin(), shops.end(), line.shop) == shops.end()) shops.push_back(line.shop);
        }
        for (const std::string& shop : shops) {
            const std::uint64_t group = p.Add(body, "group", "SECTION");
            p.Add(group, "shop", "H2", {}, shop);
            for (const Line& line : Basket_) {
                if (line.shop != shop) continue;
                const std::uint64_t row = p.Add(group, "line", "LI", {}, line.name + " " + line.variant);
                p.Get(p.Add(row, "line quantity", "SELECT"))->value = std::to_string(line.quantity);
                p.Add(row, "remove", "BUTTON", {}, J("削除"));
            }
            // Both buttons read the same on the page; only the node name differs, which lets the
            // test count a press on the wrong shop's button.
            p.Add(group, shop == kShop ? "proceed" : "proceed other", "BUTTON", {}, J("購入手続き"));
        }
    }

    // A row counts as checked while this string is among its selectors; unchecking removes the
    // string and leaves "[role=checkbox]" in place.
    static constexpr std::string_view kChecked = "[role=checkbox][aria-checked=true]";

    void DrawConfirmation(const std::string& shop) {
        FakeLivePage& p = Page_;
        // This page follows a press, not a load, so the old nodes are cleared and the address set
        // here.
        p.Clear();
        p.address = std::string(kCartOrigin) + "/order-confirmation";
        const std::uint64_t body = p.Add(0, "body", "BODY");
        p.Add(body, "confirmation heading", "H1", {}, J("ご注文内容の確認"));
        // Matches the same checked selector as the mail rows but stands outside their section, so
        // clearing every checked row on the page would change the member's own choice.
        if (Quirks_.pointsRowChecked)
            p.Add(body, "points", "DIV", {"[role=checkbox]", std::string(kChecked)}, J("ポイントを利用する"));
        for (const Line& line : Basket_) {
            // Every basket line of the shop is listed, whoever added it. A line the person put in
            // elsewhere shows up beside the scheduled one, which is how the order comes to differ
            // from the schedule.
            if (line.shop == shop)
                p.Add(body, "ordered", "LI", {},
                      line.name + " " + line.variant + " " + J("数量：") + std::to_string(line.quantity));
        }
        const std::uint64_t mail = p.Add(body, "mail", "SECTION", {}, J("メールマガジン"));
        for (const char* row : {"mail 1", "mail 2"})
            p.Add(mail, row, "DIV", {"[role=checkbox]", std::string(kChecked)},
                  J("メールマガジンを受け取る"));
        // The anchor's selector may be a list parted by ", "; the button gets the first
        // alternative. Without a separator find returns npos and the whole string is taken.
        const std::string_view clearCss = anchors::checkout::kClearMail.css;
        p.Add(mail, "clear", "BUTTON", {std::string(clearCss.substr(0, clearCss.find(", ")))}, {},
              Quirks_.clearDisabled);
        const std::uint64_t final =
            p.Add(body, "final", "BUTTON", {}, J("注文を確定する"), Quirks_.finalDisabledMs > 0);
        // The button is looked up again by its handle when the time comes, as the page may have
        // been cleared meanwhile; a missing node is skipped.
        if (Quirks_.finalDisabledMs > 0) {
            p.At(p.nowMs + Quirks_.finalDisabledMs, [&p, final] {
                if (FakeLivePage::Node* node = p.Get(final)) node->disabled = false;
            });
        }
        // Empty until the final press, when the confirmationNotice quirk writes its notice here.
        p.Add(body, "message", "P", {"[role=alert]"});
        // Kept for the final press, which must commit this shop's lines and leave the others in
        // the basket.
        Ordering_ = shop;
    }

    static void Uncheck(FakeLivePage::Node& row) { std::erase(row.css, std::string(kChecked)); }

    // Plays the marketplace's side of a press: it changes the model at once or queues the change
    // on the page's clock. Landed says only that the page heard the press, as a refused add
    // returns it too; what came of it has to be read from the page.
    browser::PressOutcome Pressed(FakeLivePage::Node& node) {
        FakeLivePage& p = Page_;
        // A disabled control gets no events: the press is sent, never heard.
        if (node.disabled) return browser::PressOutcome::Unknown;
        const std::uint64_t box = p.Named("box") ? p.Named("box")->handle : 0;
        if (node.name == "add") {
            // Counted before the sale check, so a press that is too early shows up in the total,
            // whereas one on a disabled button returned above and does not.
            ++adds;
            if (!OnSale()) {
                p.Add(box, "refusal", "DIV", {"[role=alert]"}, J("販売期間前です"));
                return browser::PressOutcome::Landed;
            }
            // The line goes in when the server has taken the request, which the answer follows.
            const Line line{kShop, Quirks_.name, Chosen(), Quantity()};
            // The line is in the basket at 200 ms and the busy alert appears at 300 ms. Trusting
            // the alert and adding again would buy twice, so the basket has to decide.
            if (Quirks_.busyAfterAdd) {
                p.At(p.nowMs + 200, [this, line] { Basket_.push_back(line); });
                p.At(p.nowMs + 300, [&p, box] {
                    p.Add(box, "busy", "DIV", {"[role=alert]"}, J("アクセスが集中しております"));
                });
            } else {
                // The line is captured by value, so variant and quantity are those of the moment
                // of the press, whatever is changed on the page before the answer.
                p.At(p.nowMs + Quirks_.addedWordsAfterMs, [this, &p, box, line] {
                    Basket_.push_back(line);
                    p.Add(box, "added", "DIV", {"[role=dialog]"}, J("買い物かごに追加しました"));
                });
            }
        } else if (node.tag == "BUTTON" && p.Get(node.parent) &&
                   p.Get(node.parent)->name.starts_with("group ")) {
            // A variant's value: chosen in its own group only.
            for (FakeLivePage::Node* other : Siblings(node)) std::erase_if(other->css, IsPressedCss);
            // The first selector is the aria-label one from DrawItem, which gives for example
            // button[aria-label="レッド"][aria-pressed=true]. Old markers are erased first, this
            // button's included, so pressing twice does not stack them.
            node.css.push_back(node.css.front() + "[aria-pressed=true]");
            Chosen_.push_back(node.text);
        } else if (node.name == "proceed" || node.name == "proceed other") {
            DrawConfirmation(node.name == "proceed" ? kShop : kOtherShop);
        } else if (node.name.starts_with("mail") || node.name == "points") {
            // A press toggles the row, so pressing one that is already unchecked would subscribe
            // the member again.
            if (std::find(node.css.begin(), node.css.end(), kChecked) != node.css.end()) {
                Uncheck(node);
            } else {
                node.css.emplace_back(kChecked);
            }
        } else if (node.name == "clear") {
            // Named is dereferenced unchecked: the clear button is drawn only by DrawConfirmation,
            // which draws both mail rows with it.
            for (const char* row : {"mail 1", "mail 2"}) Uncheck(*p.Named(row));
        } else if (node.name == "final") {
            // The whole group of the shop is ordered, not just the run's own line, so a stray line
            // would be bought as well. Lines are copied to committed before they leave the basket.
            for (const Line& line : Basket_) {
                if (line.shop == Ordering_) committed.push_back(line);
            }
            std::erase_if(Basket_, [this](const Line& line) { return line.shop == Ordering_; });
            // The notice appears at once and the completion page only after 1000 ms, so the first
            // change after the press is not its answer. Without the quirk completion follows after
            // 200 ms.
            if (Quirks_.confirmationNotice) p.Named("message")->text = J("お届け日についてのお知らせ");
            p.At(p.nowMs + (Quirks_.confirmationNotice ? 1000 : 200), [&p] {
                p.Clear();
                p.address = std::string(kCartOrigin) + "/order-complete";
                const std::uint64_t body = p.Add(0, "body", "BODY");
                p.Add(body, "thanks", "H1", {}, J("ご注文ありがとうございます"));
                p.Add(body, "number", "P", {}, J("注文番号：400001-20270101-0000000001"));
            });
        }
        return browser::PressOutcome::Landed;
    }
    static bool IsPressedCss(const std::string& css) { return css.ends_with("[aria-pressed=true]"); }
    // Tries every label and value pair and keeps those under the same parent, the pressed node
    // included. Pressing あり in のし thus leaves the choice in ラッピング alone.
    std::vector<FakeLivePage::Node*> Siblings(const FakeLivePage::Node& node) {
        std::vector<FakeLivePage::Node*> out;
        for (const char* value : {"レッド", "ブルー", "なし", "あり"}) {
            for (const char* label : {"カラー ", "ラッピング ", "のし "}) {
                FakeLivePage::Node* n = Page_.Named(std::string(label) + value);
                if (n && n->parent == node.parent) out.push_back(n);
            }
        }
        return out;
    }
    std::string Chosen() const {
        std::string out;
        for (const std::string& value : Chosen_) out += (out.empty() ? "" : " ") + value;
        return out;
    }
    // Reads the field at the press; a page without it counts as one piece. std::stoi throws on
    // empty or non-numeric text, so the field must keep a number.
    int Quantity() {
        const FakeLivePage::Node* field = Page_.Named("quantity");
        return field ? std::stoi(field->value) : 1;
    }

    FakeLivePage& Page_;
    Quirks Quirks_;
    std::vector<Line> Basket_;
    std::vector<std::string> Chosen_;
    std::string Ordering_;
};

// Builds the schedule from the same quirks that shape the page, so each scheduled selector, value
// and item name has its counterpart there.
core::OrderHandOver HandOver(const Quirks& quirks, int quantity) {
    core::OrderHandOver handOver;
    core::OrderItem& order = handOver.Order;
    order.ID = "sim-shop:10000101";
    order.URL = kItemUrl;
    order.Name = quirks.name;
    order.ShopName = kShop;
    order.OrderCnt = quantity;
    order.Design = core::PageDesign::App;
    int slot = 0;
    const auto option = [&](std::string_view type, const std::string& name, const std::string& value) {
        // Slots fill from 0 without gaps, and OptionCount is set from the same counter, so the two
        // agree.
        order.Options[static_cast<std::size_t>(slot++)] = {std::string(type), name, value, {}, {}};
    };
    if (quirks.wrapping) {
        option(core::kVariantOptionType, J("ラッピング"), J("あり"));
        option(core::kVariantOptionType, J("のし"), J("あり"));
    } else {
        option(core::kVariantOptionType, J("カラー"), quirks.variant);
    }
    // Marked as an item option, not a variant, matching the select that DrawItem puts in the
    // option area instead of the selection area.
    if (quirks.requiredOption) option(core::kItemOptionType, J("メッセージカード"), J("希望しない"));
    order.OptionCount = slot;
    return handOver;
}

struct Row {
    const char* name;
    Quirks quirks;
    AppEnd end;
    int adds;        // add presses that reached the marketplace
    bool committed;  // exactly the scheduled line was committed, and nothing else
    // Compared only when not empty, so a row that leaves it out accepts whatever reason the run
    // gives.
    std::string reason = {};
};

TEST(AppPageOrder, BuysExactlyWhatWasScheduledOnceWhateverThePageSays) {
    const Line leftover{kShop, J("ソックス"), J("ホワイト"), 1};
    const Line sameItem{kShop, kItem, J("レッド"), 1};
    const Line otherShop{kOtherShop, J("マグカップ"), "", 1};
    std::vector<Row> rows;
    rows.push_back({"a page on sale", {}, AppEnd::Committed, 1, true});
    {
        Quirks q;
        q.staleBusyAlert = true;
        q.addedWordsAfterMs = 1500;
        rows.push_back({"a busy alert of an earlier try still shown, the add's words 1.5 s later", q,
                        AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.busyAfterAdd = true;
        rows.push_back({"a busy answer after the server added the line", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.basket = {otherShop};
        rows.push_back({"another shop's group listed first", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.basket = {leftover};
        rows.push_back({"a leftover line of the same shop", q, AppEnd::NeedsPerson, 0, false,
                        "the basket holds lines of the shop"});
    }
    {
        Quirks q;
        q.basket = {sameItem};
        rows.push_back({"the same item in the basket already", q, AppEnd::NeedsPerson, 0, false,
                        "the basket holds the item already"});
    }
    {
        Quirks q;
        // Ten seconds before the second. Unlike the leftover row, one add is expected to go out
        // here; the extra line must then stop the run at the confirmation, before the final press.
        q.personAddsAtMs = -10'000;
        rows.push_back({"a line of the shop added elsewhere before the second", q, AppEnd::NeedsPerson, 1,
                        false, "the order differs from the schedule"});
    }
    {
        Quirks q;
        // A press within these 300 ms would reach a disabled button and commit nothing, so the run
        // has to wait until it is usable.
        q.finalDisabledMs = 300;
        rows.push_back({"the final button disabled for 300 ms", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.clearDisabled = true;
        rows.push_back({"すべての選択を解除 disabled", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.pointsRowChecked = true;
        rows.push_back({"a checked row of the member's own", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.wrapping = true;
        q.variant.clear();
        rows.push_back({"two selectors sharing a value's label", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        // The sale opens exactly at the second while the add looks usable earlier. A press before
        // 0 would be refused but counted, so a later good one would make two adds and fail the
        // row.
        q.saleStartMs = 0;
        q.addEnabledBeforeSale = true;
        rows.push_back({"an add drawn usable before the sale", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        // The button drawn before 500 ms never becomes usable by itself, so this row passes only
        // if the item page is loaded again after the start.
        q.saleStartMs = 500;
        rows.push_back({"still before the sale 500 ms after the second", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.descriptionSaysBusy = true;
        rows.push_back({"a description speaking of busy days", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.confirmationNotice = true;
        rows.push_back({"a notice on the confirmation", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        // The confirmation writes name, variant and quantity in one text, here "限定スニーカー 数量限定 レッド
        // 数量：1", so the first 数量 belongs to the name and not to the quantity.
        q.name = J("限定スニーカー 数量限定");
        rows.push_back({"a name that says 数量限定", q, AppEnd::Committed, 1, true});
    }
    {
        Quirks q;
        q.requiredOption = true;
        rows.push_back({"an item option", q, AppEnd::Committed, 1, true});
    }

    for (const Row& row : rows) {
        // All rows share one loop, so the row's name is what identifies a failing expectation.
        SCOPED_TRACE(row.name);
        FakeLivePage page;
        // Page, shop, wait and deadline are made anew for each row, so no basket, press count or
        // clock carries over. The shop must be in place before the run, as its callbacks draw the
        // pages.
        Shop shop(page, row.quirks);
        const core::OrderHandOver handOver = HandOver(row.quirks, 1);
        // The wait and the deadline are built on the fake page, the one whose clock also releases
        // the shop's delayed answers.
        test::FakeSecondWait wait(page);
        test::FakeDeadline deadline(page, 20'000);
        core::Endpoints endpoints = core::DefaultEndpoints();
        endpoints.CartStepHost = kCartOrigin;
        AppPageOrder run(handOver, page, wait, {endpoints, nullptr, &deadline, true});
        const AppRunEnd end = run.Run(kItemUrl);

        EXPECT_EQ(end.end, row.end) << end.reason;
        if (!row.reason.empty()) {
            EXPECT_EQ(end.reason, row.reason);
        }
        EXPECT_EQ(shop.adds, row.adds);
        // Holds for every row, those left to the person included: a second final press could order
        // twice.
        EXPECT_LE(page.Count("press final"), 1);
        EXPECT_EQ(page.Count("press proceed other"), 0);
        if (row.committed) {
            // An ASSERT, as front() on an empty vector is undefined. Failing here ends the whole
            // test, so the rows after this one do not run.
            ASSERT_EQ(shop.committed.size(), 1u);
            EXPECT_EQ(shop.committed.front().name, row.quirks.name);
            EXPECT_EQ(shop.committed.front().quantity, 1);
            EXPECT_EQ(end.orderNumber, "400001-20270101-0000000001");
        } else {
            EXPECT_TRUE(shop.committed.empty());
        }
        if (row.quirks.pointsRowChecked) {
            EXPECT_EQ(page.Count("press points"), 0);
        }
        if (row.quirks.wrapping) {
            // Exactly one press in each group shows that the shared label あり was resolved within
            // its own selector and not pressed twice in the first.
            EXPECT_EQ(page.Count("press ラッピング あり"), 1);
            EXPECT_EQ(page.Count("press のし あり"), 1);
        }
        if (row.quirks.clearDisabled) {
            // With the clear button unusable, each checked mail row has to be pressed once by
            // itself; a second press would check it again.
            EXPECT_EQ(page.Count("press mail 1"), 1);
            EXPECT_EQ(page.Count("press mail 2"), 1);
        }
        if (row.quirks.requiredOption) {
            EXPECT_EQ(page.Count("choose option select " + J("希望しない")), 1);
        }
    }
}

}  // namespace
}  // namespace kiboro::order
