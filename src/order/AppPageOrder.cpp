/*
 * Drives a browser page through one scheduled purchase. Run looks at the basket first, opens and
 * prepares the item page, waits for the order time, adds the item, has the basket confirm the
 * line, and goes through checkout to the final press and the completion. Steps return an optional
 * AppRunEnd or a ChoiceEnd, where an empty optional means go on. Page events arrive through the
 * listener methods and leave notes in members that the add loop reads. Stopped_ cuts the waits
 * short and turns the result into Stopped, while the deadline, if there is one, shortens the
 * waits.
 */
#include "order/AppPageOrder.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/OrderItem.h"
#include "core/Receipt.h"
#include "item/AppPageAnchors.h"
#include "order/AccountSignIn.h"
#include "order/UrlOrigin.h"
#include "text/Cp932.h"

namespace kiboro::order {
namespace {

namespace buy_box = app_page::buy_box;
namespace checkout = app_page::checkout;
namespace refusal = app_page::refusal;
namespace basket = app_page::basket;
namespace login = app_page::login;

using browser::ElementQuery;
using browser::FoundElement;
using browser::LiveElement;
using browser::PressOutcome;
using browser::TextMatch;

// The receipt's reasons of the run's own ends.
constexpr char kShopInBasket[] = "the basket holds lines of the shop";
constexpr char kItemInBasket[] = "the basket holds the item already";
// Given at two places: in the basket before checkout is pressed, and on the confirmation before
// the final press.
constexpr char kNotAsScheduled[] = "the order differs from the schedule";
// Ended puts this in place of the reason it was given when a hand-over comes while the add's
// outcome is open, so that the person looks into the basket before adding again.
constexpr char kMaybeAdded[] = "the add may have gone in";
constexpr char kNotSignedIn[] = "the browser is not signed in";

// The colon after the order number's label: full width (：) or plain.
constexpr std::string_view kFullWidthColon = "\x81\x46";

// A CSS string holding text: quotes and backslashes escaped, line breaks as code points.
std::string CssString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n' || c == '\r' || c == '\f') {
            // The space after the code point ends the CSS escape. Without it a line feed followed
            // by "b" would be written \ab and read as one other character.
            quoted += c == '\n' ? "\\a " : c == '\r' ? "\\d " : "\\c ";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// css with the condition added to each of its selectors (split at their commas; the tables'
// selectors hold no comma inside a selector).
std::string EachWith(std::string_view css, std::string_view condition) {
    // "a, b" with the condition ":x" becomes "a:x, b:x". Appending the condition once to the whole
    // string would bind it to the last selector alone.
    std::string out;
    // The last selector has no comma after it, so to becomes css.size() and from ends one past it,
    // which stops the loop. An empty css still takes one turn and gives the bare condition.
    for (std::size_t from = 0; from <= css.size();) {
        std::size_t to = css.find(',', from);
        if (to == std::string_view::npos) to = css.size();
        std::string_view selector = css.substr(from, to - from);
        while (!selector.empty() && selector.front() == ' ') selector.remove_prefix(1);
        if (!out.empty()) out += ", ";
        out += std::string(selector) + std::string(condition);
        from = to + 1;
    }
    return out;
}

// Looks at both the disabled attribute and aria-disabled, since a page can mark a control as
// unusable by either. It holds no comma, so EachWith can append it to any selector.
constexpr std::string_view kUsable = ":not([disabled]):not([aria-disabled=true])";

// The anchor's queries, only while its element is usable.
std::vector<ElementQuery> Enabled(std::vector<ElementQuery> queries) {
    for (ElementQuery& query : queries) query.css = EachWith(query.css, kUsable);
    return queries;
}

std::vector<ElementQuery> Within(std::vector<ElementQuery> queries, std::uint64_t handle) {
    for (ElementQuery& query : queries) query.within = handle;
    return queries;
}

// Leaves out elements already seen, by handle, so that a wait answers to something new. It
// replaces the except list of each query and does not add to it.
std::vector<ElementQuery> Except(std::vector<ElementQuery> queries,
                                 const std::vector<std::uint64_t>& handles) {
    for (ElementQuery& query : queries) query.except = handles;
    return queries;
}

bool IsBusyStatus(int status) {
    return std::find(std::begin(refusal::kBusyStatuses), std::end(refusal::kBusyStatuses), status) !=
           std::end(refusal::kBusyStatuses);
}

// Everything but NotSent counts as pressed, even when it is not known to have landed. Repeating
// such a press could add or order twice, so retries are kept for presses that never went out.
bool Pressed(PressOutcome outcome) { return outcome != PressOutcome::NotSent; }

// What follows the order number's label: "注文番号：400001-…" gives "400001-…".
std::string OrderNumberIn(const std::string& text) {
    // The labels are tried in table order and the first one found in the text decides, even if
    // nothing follows it. Without a label the result is empty.
    for (const std::string_view label : checkout::kOrderNumberLabels) {
        std::size_t at = text.find(label);
        if (at == std::string::npos) continue;
        at += label.size();
        // The text is CP932, where the full-width colon takes two bytes, so it is compared as a
        // string and skipped whole. A label at the very end of the text leaves at equal to size(),
        // which compare accepts.
        if (text.compare(at, kFullWidthColon.size(), kFullWidthColon) == 0) {
            at += kFullWidthColon.size();
        } else if (at < text.size() && text[at] == ':') {
            ++at;
        }
        std::string number = text.substr(at);
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        // Trims both ends; a text of blanks alone becomes empty at the first erase, and the second
        // then has nothing to remove.
        number.erase(number.begin(), std::find_if_not(number.begin(), number.end(), space));
        number.erase(std::find_if_not(number.rbegin(), number.rend(), space).base(), number.end());
        return Cp932ToUtf8(number);
    }
    return {};
}

// The line the basket and the confirmation are compared with. A count of 0 or less is taken as 1,
// and only the variant options go in; item options are chosen on the page but are no part of this
// line.
ScheduledLine LineOf(const core::OrderItem& order) {
    ScheduledLine line{order.ShopName, order.Name, {}, std::max(order.OrderCnt, 1)};
    for (const core::ItemOption& option : order.UsedOptions()) {
        if (option.Type == core::kVariantOptionType) line.variantLabels.push_back(option.Value);
    }
    return line;
}

std::vector<std::uint64_t> Handles(const std::vector<LiveElement>& elements) {
    std::vector<std::uint64_t> handles;
    handles.reserve(elements.size());
    for (const LiveElement& element : elements) handles.push_back(element.handle);
    return handles;
}

}  // namespace

std::string_view AppStepName(AppStep step) {
    // The enum value is the index into the names, so a step added to AppStep without a name, or a
    // name without a step, stops the build here.
    static_assert(std::size(core::kReceiptStepNames) == static_cast<std::size_t>(AppStep::Complete) + 1);
    return core::kReceiptStepNames[static_cast<std::size_t>(step)];
}

AppPageOrder::AppPageOrder(const core::OrderHandOver& handOver, browser::Page& page, SecondWait& wait,
                           AppOrderOptions options)
    : Inputs_(handOver),
      Page_(page),
      Wait_(wait),
      Options_(std::move(options)),
      Line_(LineOf(handOver.Order)) {
    // The page holds a pointer to this object from here on; the destructor takes it back through
    // Stop, so the page must outlive the order.
    Page_.SetListener(this);
}

AppPageOrder::~AppPageOrder() { Stop(); }

// Ends the run from outside and may be called again without effect. The flag goes up before the
// page and the wait are ended, so that code returning from them finds it set, and the listener is
// taken off before the page stops.
void AppPageOrder::Stop() {
    if (Stopped_) return;
    Stopped_ = true;
    Page_.SetListener(nullptr);
    Page_.Stop();
    Wait_.Abort();
}

void AppPageOrder::OnDocumentComplete(const std::string& url) {
    // Run and ReloadForTheAdd raise the flag after navigating to the item page. The first
    // completion lowers it again, so further completions tell nothing until the next raise.
    if (!std::exchange(AwaitingItemPage_, false)) return;
    Tell(AppStep::ItemPage, url);
}

// Kept for ReloadForTheAdd, which tells a busy server from a page that merely drew nothing by it.
void AppPageOrder::OnNavigateError(const std::string& /*url*/, int status) { LastErrorStatus_ = status; }

// Kept for AddAndAsk: a refusal may come as a dialog and not as an element of the page.
void AppPageOrder::OnScriptDialog(const std::string& text) { LastDialog_ = text; }

// With 10000 ms asked and 4000 ms left to the deadline the result is 4000; without a deadline the
// limit stands as given.
int AppPageOrder::Left(int limitMs) const {
    if (!Options_.deadline) return limitMs;
    return std::min(limitMs, Options_.deadline->LeftMs());
}

// A stop looks like a timeout here, so callers check Stopped_ or let Ended sort it out. The query
// of the result is an index into queries, and callers that join several lists compare it with the
// list sizes. A limit of 0 is used to look at the page as it stands.
std::optional<FoundElement> AppPageOrder::Wait(const std::vector<ElementQuery>& queries, int limitMs) {
    if (Stopped_) return std::nullopt;
    return Page_.WaitForElement(queries, Left(limitMs));
}

void AppPageOrder::Tell(AppStep step, const std::string& url) {
    if (!Stopped_ && Options_.watcher) Options_.watcher->OnAppStep(step, url);
}

AppRunEnd AppPageOrder::Ended(AppEnd end, std::string reason) const {
    // A stop outranks the end the caller names, because a wait cut short by it would otherwise be
    // reported as a page that failed.
    if (Stopped_) return {AppEnd::Stopped, std::move(reason), {}};
    // A hand-over after an add whose outcome the basket has not told says so.
    if (end == AppEnd::NeedsPerson && AddUnknown()) reason = kMaybeAdded;
    return {end, std::move(reason), {}};
}

AppRunEnd AppPageOrder::Run(const std::string& startAddress) {
    // The basket is read before the item page is opened, so a run that cannot succeed ends well
    // ahead of the order time and not at it.
    if (std::optional<AppRunEnd> end = CheckBasketFirst()) return *end;
    Page_.Navigate(startAddress);
    AwaitingItemPage_ = true;
    return AtTheSecond(Prepare());
}

BasketSeen AppPageOrder::OpenBasket() {
    Page_.Navigate(Options_.endpoints.CartStepHost + std::string(basket::kCartPath));
    // The default BasketSeen of a stopped run need not be told apart by callers, since whatever
    // they make of it, Ended reports the stop.
    if (Stopped_) return {};
    return ReadBasket(Page_, Options_.endpoints, Line_, Left(kAddAnswerMs + kBuyBoxMs));
}

std::optional<AppRunEnd> AppPageOrder::CheckBasketFirst() {
    // Reading it also brings the basket application into the profile's cache for the checkout.
    const BasketSeen seen = OpenBasket();
    if (seen.state == BasketSeen::State::SignedOut) return Ended(AppEnd::NeedsPerson, kNotSignedIn);
    // The item is looked for before the shop's other lines, so that the more exact reason is
    // given. Lines already there would also spoil the later check: AddAndAsk takes any line of the
    // shop as proof that the add went in.
    if (seen.lines.item) return Ended(AppEnd::NeedsPerson, kItemInBasket);
    if (seen.lines.count > 0) return Ended(AppEnd::NeedsPerson, kShopInBasket);
    // A basket that cannot be read leaves it to the confirmation's lines.
    return std::nullopt;
}

// Gets the buy box ready ahead of time. If all choices could be made on an item already on sale,
// chosen is set and AtTheSecond can press without loading the page again; in every other case it
// reloads.
AppPageOrder::Prepared AppPageOrder::Prepare() {
    Prepared prepared;
    prepared.beforeSale = !Inputs_.Order.SaleNotice.empty();
    const std::optional<FoundElement> add = Wait(buy_box::kAddControl.Queries(), kBuyBoxMs);
    // The address the browser really stands at, which may differ from the start address after a
    // redirect. The reloads go to this one.
    prepared.itemAddress = add ? add->element.url : Page_.Address();
    if (!add) return prepared;  // looked for again at the second
    Tell(AppStep::BuyBoxReady, add->element.url);
    // Three signs count as before the sale: a sale notice in the order, a disabled add control, or
    // the page's own words. The page is asked last, and only when the first two say nothing.
    prepared.beforeSale =
        prepared.beforeSale || add->element.disabled || Wait(buy_box::kBeforeSale.Queries(), 0).has_value();
    // Before the sale the choices are a rehearsal at most: the page at the second decides.
    if (prepared.beforeSale) return prepared;
    prepared.chosen = ChooseInBuyBox().choice == Choice::Made;
    if (prepared.chosen) Tell(AppStep::VariantChosen, add->element.url);
    return prepared;
}

AppRunEnd AppPageOrder::AtTheSecond(const Prepared& prepared) {
    // Stays empty when warming is off. Otherwise the connection to the basket host is opened
    // shortly before the order time, so that the first request after the add need not wait for it.
    LeadAction warmUp;
    if (Options_.warmsConnection) {
        warmUp.before = kConnectionWarmUpLead;
        warmUp.run = [this] { Page_.WarmConnection(Options_.endpoints.CartStepHost); };
    }
    if (!Wait_.WaitUntil(Inputs_.Order.OrderTime, warmUp) || Stopped_)
        return Ended(AppEnd::Stopped, "stopped");

    std::optional<FoundElement> add;
    // The quick way: with the choices made, a usable add control is pressed as it stands. The
    // limit of 0 spends no time at the second; if the control is not usable, the reload below
    // takes over.
    if (prepared.chosen) add = Wait(Enabled(buy_box::kAddControl.Queries()), 0);
    if (!add) {
        // Before the sale, or a box not ready: the page as it stands at the second decides.
        if (std::optional<AppRunEnd> end = ReloadForTheAdd(prepared.itemAddress)) return *end;
        add = Wait(Enabled(buy_box::kAddControl.Queries()), kQuickMs);
        if (!add) return Ended(AppEnd::NeedsPerson, "the add control did not become ready");
    }
    // Tells Checkout whether the browser already stands on the basket page, which saves loading it
    // twice.
    bool basketOpen = false;
    if (std::optional<AppRunEnd> end = AddAndAsk(add->element, prepared.itemAddress, basketOpen)) return *end;
    return Checkout(basketOpen);
}

// Loads the item page until a usable add control shows, then makes the choices again, since the
// loaded page does not carry the earlier ones. An empty result means the box is ready to be
// pressed; otherwise the run ends with the value returned.
std::optional<AppRunEnd> AppPageOrder::ReloadForTheAdd(const std::string& itemAddress) {
    const std::vector<ElementQuery> usable = Enabled(buy_box::kAddControl.Queries());
    const std::vector<ElementQuery> busy = refusal::kBusyHeading.Queries();
    // Looked at in this order: a usable add control answers, whatever else the page says.
    const std::vector<ElementQuery> looks = Concat(Concat(usable, busy), buy_box::kBeforeSale.Queries());
    int busyTries = 0;
    int beforeSaleTries = 0;
    for (;;) {
        // Cleared before each load, so that a busy status from an earlier try is not taken for
        // this one's.
        LastErrorStatus_ = 0;
        Page_.Navigate(itemAddress);
        AwaitingItemPage_ = true;
        const std::optional<FoundElement> found = Wait(looks, 2 * kQuickMs);
        if (Stopped_) return Ended(AppEnd::Stopped, "stopped");
        if (found && found->query < usable.size()) break;
        int pauseMs = kRetryPauseMs;
        // The index tells which list matched: with two usable queries and one busy query, 0 and 1
        // are the add control, 2 is the busy heading and 3 on is before the sale.
        if (found && found->query >= usable.size() + busy.size()) {
            // Still before the sale at the second: the marketplace's clock may be a little behind.
            if (beforeSaleTries++ == kBeforeSaleRetries)
                return Ended(AppEnd::Failed, "still before the sale after the second");
            pauseMs = kBeforeSalePauseMs;
            if (Options_.watcher) Options_.watcher->OnAddRetry("the item page was before its sale");
        } else {
            // A busy page (its heading, or a busy status without the buy box), or nothing drawn in
            // time (the content network's short refusal): tried again as a person would.
            const std::string why = found || IsBusyStatus(LastErrorStatus_) ? "the item page was busy"
                                                                            : "the item page drew no buy box";
            // The counter is compared before it grows, so a limit of 3 lets three busy pages pass
            // and ends at the fourth. Busy pages and pages before the sale are counted apart, and
            // both counts start anew with each call.
            if (busyTries++ == kAddRetryLimit) return Ended(AppEnd::Failed, "retry limit: " + why);
            if (Options_.watcher) Options_.watcher->OnAddRetry(why);
        }
        // A pause, unless the page recovers by itself meanwhile.
        if (Wait(usable, pauseMs)) break;
    }
    const ChoiceEnd chosen = ChooseInBuyBox();
    // A choice that is there but cannot be bought ends the run as failed. One that is not found is
    // handed to a person, because the page may only be laid out differently.
    if (chosen.choice == Choice::Unavailable) return Ended(AppEnd::Failed, "sold out: " + chosen.what);
    if (chosen.choice == Choice::Missing)
        return Ended(AppEnd::NeedsPerson, chosen.what + " is not on the page");
    Tell(AppStep::VariantChosen, Page_.Address());
    return std::nullopt;
}

// Goes through the options in the order's own sequence and stops at the first that cannot be made;
// options of neither type are passed over. The quantity comes last, and the default ChoiceEnd
// returned at the end stands for Made.
AppPageOrder::ChoiceEnd AppPageOrder::ChooseInBuyBox() {
    for (const core::ItemOption& option : Inputs_.Order.UsedOptions()) {
        std::optional<ChoiceEnd> end;
        if (option.Type == core::kVariantOptionType) {
            end = ChooseVariant(option.Name, option.Value);
        } else if (option.Type == core::kItemOptionType) {
            end = ChooseItemOption(option.Name, option.Value);
        }
        if (end) return *end;
    }
    if (std::optional<ChoiceEnd> end = ChooseQuantity()) return *end;
    return {};
}

std::optional<AppPageOrder::ChoiceEnd> AppPageOrder::ChooseVariant(const std::string& label,
                                                                   const std::string& value) {
    const std::string what = Cp932ToUtf8(label) + " " + Cp932ToUtf8(value);
    // The selector's own group, by its label ("カラー："), so that two groups that share a value's
    // label (なし/あり) are each chosen in their own.
    std::vector<ElementQuery> groups;
    const std::string inArea = std::string(buy_box::kVariantArea) + " *";
    const ElementQuery::Holding button{std::string(buy_box::kVariantArea) + " " +
                                       std::string(buy_box::kVariantButton)};
    // The label with its end sign is asked for before the bare label, because a text match on
    // "Color" alone would also take "Color of strap". Each query also asks for a variant button
    // inside the element, which rules out a plain text that merely mentions the label.
    for (const std::string_view end : buy_box::kGroupLabelEnds)
        groups.push_back({inArea, label + std::string(end), TextMatch::Contains, 0, {button}});
    groups.push_back({inArea, label, TextMatch::Contains, 0, {button}});
    const std::optional<FoundElement> group = Wait(groups, kQuickMs);
    if (!group) return ChoiceEnd{Choice::Missing, "the variant " + what};

    const std::string css = std::string(buy_box::kVariantButton) + "[" +
                            std::string(buy_box::kVariantLabelAttribute) + "=" + CssString(value) + "]";
    const ElementQuery chosen{css + std::string(buy_box::kVariantChosen), "", TextMatch::Any,
                              group->element.handle};
    // A value already chosen is left alone, so no press is sent that could change it.
    if (Wait({chosen}, 0)) return std::nullopt;
    const std::optional<FoundElement> found =
        Wait({{css, "", TextMatch::Any, group->element.handle}}, kQuickMs);
    if (!found) return ChoiceEnd{Choice::Missing, "the variant " + what};
    // The button may be marked as unavailable by its state or only by its words, so both are
    // looked at before the press.
    if (found->element.disabled || app_page::SaysAnyOf(found->element.text, buy_box::kUnavailableTexts))
        return ChoiceEnd{Choice::Unavailable, what};
    // The press alone proves nothing: the choice counts once the button shows the chosen mark
    // inside the same group.
    if (!Pressed(Page_.Press(found->element)) || !Wait({chosen}, kQuickMs))
        return ChoiceEnd{Choice::Missing, "a press on the variant " + what};
    return std::nullopt;
}

std::optional<AppPageOrder::ChoiceEnd> AppPageOrder::ChooseItemOption(const std::string& label,
                                                                      const std::string& value) {
    const std::string what = Cp932ToUtf8(label) + " " + Cp932ToUtf8(value);
    const std::string field = std::string(buy_box::kOptionArea) + " " + std::string(buy_box::kOptionField);
    const ElementQuery group{
        std::string(buy_box::kOptionArea) + " *", label, TextMatch::Contains, 0, {{field}}};
    const std::optional<FoundElement> found = Wait({group}, kQuickMs);
    if (!found) return ChoiceEnd{Choice::Missing, "the item option " + what};
    // The field is looked for inside the group that carries the label, so a second option's field
    // cannot be taken for it. No wait is needed, since the group was found by holding such a
    // field.
    const std::optional<FoundElement> select =
        Wait({{std::string(buy_box::kOptionField), "", TextMatch::Any, found->element.handle}}, 0);
    if (!select || !Page_.Choose(select->element, value))
        return ChoiceEnd{Choice::Missing, "the item option " + what};
    return std::nullopt;
}

std::optional<AppPageOrder::ChoiceEnd> AppPageOrder::ChooseQuantity() {
    const std::string quantity = std::to_string(Line_.quantity);
    const std::optional<FoundElement> field = Wait(buy_box::kQuantityField.Queries(), kQuickMs);
    // An item sold one per order shows no quantity.
    if (!field) {
        // With no field on the page, a quantity of 1 is fulfilled as it is, while 2 or more cannot
        // be ordered and is reported as missing.
        if (Line_.quantity == 1) return std::nullopt;
        return ChoiceEnd{Choice::Missing, "the quantity field"};
    }
    if (field->element.value == quantity) return std::nullopt;
    // A drop-down takes one of its entries; any other field is typed into.
    const bool set = field->element.tagName == "SELECT" ? Page_.Choose(field->element, quantity)
                                                        : TypeAsPerson(Page_, field->element, quantity, {});
    if (!set) return ChoiceEnd{Choice::Missing, "a quantity the field takes"};
    return std::nullopt;
}

// Sends at most one press that goes out: the loop goes on after NotSent alone and returns at any
// other outcome. limitMs applies to each search, so three failed sends can take up to three times
// as long.
PressOutcome AppPageOrder::PressReady(const std::vector<ElementQuery>& queries, int limitMs) {
    // Found again, usable and drawn, each time: a control the page drew again since is another node.
    constexpr int kSendsAtMost = 3;
    for (int send = 0; send < kSendsAtMost; ++send) {
        const std::optional<FoundElement> found = Wait(Enabled(queries), limitMs);
        if (!found) return PressOutcome::NotSent;
        const PressOutcome outcome = Page_.Press(found->element);
        if (Pressed(outcome)) return outcome;
    }
    return PressOutcome::NotSent;
}

std::optional<AppRunEnd> AppPageOrder::AddAndAsk(LiveElement add, const std::string& itemAddress,
                                                 bool& opened) {
    const std::vector<ElementQuery> added = buy_box::kAdded.Queries();
    const std::vector<ElementQuery> messages = buy_box::kMessage.Queries();
    // Each turn is one add: press, read the answer, then ask the basket. It ends with the line in
    // the basket, with an end for the run, or with the item page loaded again for the next turn.
    for (int retries = 0;; ++retries) {
        // What stands before the press answers nothing.
        std::vector<std::uint64_t> standing = Handles(Page_.FindAll(messages.front()));
        for (const ElementQuery& query : added) {
            for (const LiveElement& element : Page_.FindAll(query)) standing.push_back(element.handle);
        }
        // Must be emptied before the press, or a dialog from an earlier try would be read as this
        // one's answer.
        LastDialog_.clear();
        PressOutcome outcome = Page_.Press(add);
        // The control in hand may have been redrawn since it was found, so a press that was not
        // sent is tried again on one found anew.
        if (!Pressed(outcome)) outcome = PressReady(buy_box::kAddControl.Queries(), kQuickMs);
        if (!Pressed(outcome)) return Ended(AppEnd::NeedsPerson, "the add control did not take the press");
        if (!AddPressed_) Tell(AppStep::Added, add.url);
        AddPressed_ = true;

        // The two lists are joined with the signs of success first, so an index below added.size()
        // means the page says the item was added.
        const std::optional<FoundElement> answer =
            Wait(Concat(Except(added, standing), Except(messages, standing)), kAddAnswerMs);
        if (Stopped_) return Ended(AppEnd::Stopped, "stopped");
        // The dialog's text stands in only when no element answered.
        const std::string words = answer ? answer->element.text : LastDialog_;
        if (!(answer && answer->query < added.size()) && app_page::SaysAnyOf(words, refusal::kSoldOutTexts)) {
            // AddIn_ marks the outcome of the press as settled, whichever way it went. Here the
            // page's words settle it without a look at the basket.
            AddIn_ = true;  // refused: nothing went in
            return Ended(AppEnd::Failed, "sold out: " + Cp932ToUtf8(words));
        }
        // Whatever the answer, the basket tells whether the line went in; the words only say why not.
        const BasketSeen seen = OpenBasket();
        opened = true;
        if (seen.lines.count > 0 || seen.lines.item) {
            AddIn_ = true;
            // From here on a line waits in the basket, so the deadline is moved to give the
            // checkout time of its own.
            if (Options_.deadline) Options_.deadline->ExtendTo(kCheckoutMs);
            return std::nullopt;
        }
        // A basket that could not be read leaves the outcome open. Adding again could then put the
        // item in twice, so a person takes over.
        if (seen.state != BasketSeen::State::Read) return Ended(AppEnd::NeedsPerson, kMaybeAdded);
        AddIn_ = true;  // the basket says it did not go in
        const bool busy = app_page::SaysAnyOf(words, refusal::kBusyTexts);
        const bool beforeSale = app_page::SaysAnyOf(words, buy_box::kBeforeSaleTexts);
        // Only busy words, words of a sale not yet begun, or no words at all are worth another
        // try; a refusal in other words would likely come again.
        if (!words.empty() && !busy && !beforeSale)
            return Ended(AppEnd::NeedsPerson, "the add was refused: " + Cp932ToUtf8(words));
        // With a limit of 2 the add is pressed three times: retries is 0, 1 and 2, and the third
        // failure ends the run.
        if (retries == kAddRetryLimit) return Ended(AppEnd::Failed, "retry limit: " + Cp932ToUtf8(words));
        if (Options_.watcher)
            Options_.watcher->OnAddRetry(words.empty() ? "no answer to the add" : Cp932ToUtf8(words));
        if (std::optional<AppRunEnd> end = ReloadForTheAdd(itemAddress)) return end;
        const std::optional<FoundElement> again = Wait(Enabled(buy_box::kAddControl.Queries()), kQuickMs);
        if (!again) return Ended(AppEnd::NeedsPerson, "the add control did not become ready again");
        add = again->element;
        // The next press opens the question again, and the browser has left the basket, so both
        // flags are taken back.
        AddIn_ = false;
        opened = false;
    }
}

AppRunEnd AppPageOrder::Checkout(bool basketOpen) {
    const core::Endpoints& endpoints = Options_.endpoints;
    // After an add the basket page is already loaded and drawn, so it is read without waiting;
    // otherwise it is opened first.
    const BasketSeen seen = basketOpen ? ReadBasket(Page_, endpoints, Line_, 0) : OpenBasket();
    if (seen.state == BasketSeen::State::SignedOut) return Ended(AppEnd::NeedsPerson, kNotSignedIn);
    if (!seen.group || !seen.proceed) return Ended(AppEnd::NeedsPerson, "no basket");
    Tell(AppStep::Basket, seen.proceed->url);
    // One line too many, another variant or another quantity ends the run here, before anything is
    // pressed in the basket.
    if (!seen.lines.AreExactly(Line_)) return Ended(AppEnd::NeedsPerson, kNotAsScheduled);
    // The order's shop group's own 購入手続き, never another shop's.
    if (!Pressed(PressReady(Within(basket::kProceed.Queries(), seen.group->handle), kQuickMs)))
        return Ended(AppEnd::NeedsPerson, "the basket did not take the press");

    // The confirmation, or first the remembered member's password page, answered once: after its
    // press the page stands until the login has sent the browser on, so it is not waited for again.
    const std::vector<ElementQuery> finals = checkout::kFinalControl.Queries();
    // The order of the joined list gives the index its meaning. With two final queries, 0 and 1
    // are the final button, 2 is the password field and 3 a code field.
    std::vector<ElementQuery> next =
        Concat(Concat(finals, login::kPasswordField.Queries()), login::kCodeField.Queries());
    std::optional<FoundElement> final = Wait(next, kCheckoutMs);
    if (final && final->query == finals.size()) {
        // The password goes only into a page of the login's own origin, whatever the field looks
        // like.
        if (!IsLoginPage(final->element.url, endpoints))
            return Ended(AppEnd::NeedsPerson, "a login kiboro does not know");
        if (!TypeIntoLogin(Page_, final->element, Inputs_.Settings.Password, endpoints))
            return Ended(AppEnd::NeedsPerson, "the login did not take the typing");
        const std::optional<FoundElement> control = Wait(login::kSignInControl.Queries(), kQuickMs);
        // The page may have changed since the typing, so its origin is looked at once more before
        // the press.
        if (!control || !IsLoginPage(control->element.url, endpoints) ||
            !Pressed(Page_.Press(control->element)))
            return Ended(AppEnd::NeedsPerson, "the login did not take the press");
        // The list has changed: with two final queries, 2 is now the code field and 3 the login's
        // message, so finals.size() no longer means the password.
        next = Concat(Concat(finals, login::kCodeField.Queries()), login::kMessage.Queries());
        final = Wait(next, kCheckoutMs);
        if (final && final->query == finals.size() + 1)
            return Ended(AppEnd::NeedsPerson, "the login refused: " + Cp932ToUtf8(final->element.text));
    }
    if (!final) return Ended(AppEnd::NeedsPerson, "no final button on the confirmation");
    // The password and the message are dealt with above, so any index past the final button is a
    // code field, in both lists.
    if (final->query >= finals.size()) return Ended(AppEnd::NeedsPerson, "the login asks for a code");
    // A final button on another origin is not pressed, even if it matches.
    if (!SameOrigin(final->element.url, endpoints.CartStepHost))
        return Ended(AppEnd::NeedsPerson, "the confirmation is not the basket application's");
    Tell(AppStep::Confirmation, final->element.url);
    return Confirm(final->element);
}

AppRunEnd AppPageOrder::Confirm(const LiveElement& final) {
    // Exactly the scheduled line, or no final press.
    if (!ReadLines(Page_, 0, Line_).AreExactly(Line_)) return Ended(AppEnd::NeedsPerson, kNotAsScheduled);

    // No mail magazine: the control that clears them all, once it is usable, then any row of its own
    // part of the page left checked; the member's other rows (points, a saved card) stay as they are.
    // A row pressed is looked at again before it is pressed again.
    const ElementQuery clear = checkout::kClearMail.Queries().front();
    // The outcome is not looked at: a page without this control, or one already cleared, goes on
    // to the rows below.
    PressReady({clear}, kQuickMs);
    // The mail part of the page is known by holding both the clearing control and a mail row,
    // which keeps the search for checked rows away from the others.
    const ElementQuery section{std::string(checkout::kMailSection),
                               "",
                               TextMatch::Any,
                               0,
                               {{clear.css}, {std::string(checkout::kMailRow)}}};
    if (const std::optional<FoundElement> mail = Wait({section}, 0)) {
        const std::vector<ElementQuery> checked =
            Within(checkout::kMailChecked.Queries(), mail->element.handle);
        constexpr int kMailRowsAtMost = 20;
        // A row that stays checked after its press is not pressed again, since a second press
        // could switch it back. A redrawn row has a new handle and is looked at again, and the row
        // limit ends the loop even then.
        std::vector<std::uint64_t> pressed;
        for (int row = 0; row < kMailRowsAtMost; ++row) {
            const std::optional<FoundElement> still = Wait(Except(checked, pressed), 0);
            if (!still || !Pressed(Page_.Press(still->element))) break;
            pressed.push_back(still->element.handle);
        }
    }
    if (Stopped_) return Ended(AppEnd::Stopped, "stopped");

    // Pressed once: found again usable, and sent once more only where the first never went out.
    const PressOutcome outcome = PressReady(checkout::kFinalControl.Queries(), Left(kCheckoutMs));
    // Nothing has been ordered at this point, so the page can be handed to a person as it stands.
    if (outcome == PressOutcome::NotSent)
        return Ended(AppEnd::NeedsPerson, "the final button did not take the press");
    // From here on the order may have been placed. The ends below are Committed, Unconfirmed or
    // Stopped, and none of them says that nothing was ordered.
    FinalPressed_ = true;
    Tell(AppStep::FinalPressed, final.url);

    // The completion on the basket application's origin, until the deadline; a notice on the
    // confirmation (delivery dates, coupons) is no answer, and only known refusal words end the
    // wait early.
    const std::vector<ElementQuery> thanks = checkout::kComplete.Queries();
    // Elements already read and found to be no answer. Without this list the same notice would end
    // every wait at once and the loop would never reach the completion.
    std::vector<std::uint64_t> notices;
    for (;;) {
        const std::optional<FoundElement> end =
            Wait(Concat(Except(thanks, notices), Except(checkout::kMessage.Queries(), notices)), kCheckoutMs);
        // Running out of time does not mean the order failed, so it is reported as unconfirmed and
        // the button is not pressed again.
        if (!end) return Ended(AppEnd::Unconfirmed, "no completion recognised");
        if (end->query < thanks.size()) {
            if (SameOrigin(end->element.url, Options_.endpoints.CartStepHost)) return Completed(end->element);
        } else if (app_page::SaysAnyOf(end->element.text, checkout::kRefusedTexts)) {
            return Ended(AppEnd::Unconfirmed, "the confirmation said: " + Cp932ToUtf8(end->element.text));
        }
        notices.push_back(end->element.handle);
    }
}

// Watches for the completion while a person works in the page, and presses nothing itself. A match
// on another origin is set aside by its handle and the wait starts over with the full limit, still
// cut by the deadline if there is one.
AppRunEnd AppPageOrder::AwaitPerson(int limitMs) {
    std::vector<std::uint64_t> elsewhere;
    for (;;) {
        const std::optional<FoundElement> end =
            Wait(Except(checkout::kComplete.Queries(), elsewhere), limitMs);
        if (!end) return Ended(AppEnd::NeedsPerson, "the person did not reach the completion");
        if (SameOrigin(end->element.url, Options_.endpoints.CartStepHost)) return Completed(end->element);
        elsewhere.push_back(end->element.handle);
    }
}

AppRunEnd AppPageOrder::Completed(const LiveElement& thanks) {
    Tell(AppStep::Complete, thanks.url);
    AppRunEnd committed = Ended(AppEnd::Committed, {});
    // The number is an extra: if the page does not show it now, orderNumber stays empty and the
    // order still counts as committed.
    if (const std::optional<FoundElement> number = Wait(checkout::kOrderNumber.Queries(), 0))
        committed.orderNumber = OrderNumberIn(number->element.text);
    return committed;
}

}  // namespace kiboro::order
