/*
 * Turns catalogue data and view structs into whole HTML pages for the steps of a purchase, from
 * item or book page through basket, login, delivery and confirmation to completion. A page starts
 * with Head, which opens the body, and ends with kTail, which closes it; the forms in between post
 * to addresses that SimHosts or the view's stepOrigin supplies. The session id travels from step
 * to step as the hidden field "sid". Nothing is kept between calls apart from constant lists, and
 * PageOptions::lack makes a renderer drop the one part that its step depends on.
 */
#include "SimPages.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "SimEncoding.h"

namespace kiboro::marketsim {

// Works byte by byte, which suits UTF-8 because the bytes of a multi-byte character never equal
// one of these four ASCII characters. The apostrophe passes through unchanged, so an attribute
// filled from here must stand in double quotes.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Takes the title as plain text and escapes it, so callers must not escape it first. The charset
// named here is that of the bytes sent, not of this string, so the page reads correctly only after
// the conversion to EUC-JP.
std::string Head(std::string_view title) {
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html lang=\"ja\"><head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
           "<title>" +
           EscapeHtml(title) + "</title>\n</head>\n<body>\n";
}

// Closes exactly what Head leaves open; a renderer must close its own elements before adding it.
constexpr const char* kTail = "</body>\n</html>\n";

// Escapes both the name and the value, so callers pass them raw; escaping twice would turn "&"
// into "&amp;amp;".
std::string Hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + EscapeHtml(name) + "\" value=\"" + EscapeHtml(value) + "\">\n";
}

// Names and shop names travel percent-encoded in EUC-JP, as the marketplace sends them.
std::string EncodedEuc(std::string_view utf8) { return PercentEncode(Utf8ToEucJp(utf8)); }

// The first radio is marked as checked, while a select needs no mark because a browser preselects
// the first option of a drop-down list. Either way, a form submitted untouched carries the group's
// first choice. A group without choices still yields an empty select, but no markup at all as
// radios.
std::string RenderOptionGroup(const OptionGroup& group) {
    std::string html;
    if (group.kind == OptionGroup::Kind::Select) {
        html += "<select name=\"" + EscapeHtml(group.name) + "\">\n";
        for (const auto& choice : group.choices) {
            html += "<option value=\"" + EscapeHtml(choice.value) + "\">" + EscapeHtml(choice.text) +
                    "</option>\n";
        }
        html += "</select>\n";
    } else {
        for (std::size_t i = 0; i < group.choices.size(); ++i) {
            html += "<label><input type=\"radio\" name=\"" + EscapeHtml(group.name) + "\" value=\"" +
                    EscapeHtml(group.choices[i].value) + "\"" + (i == 0 ? " checked" : "") + ">" +
                    EscapeHtml(group.choices[i].text) + "</label>\n";
        }
    }
    return html;
}

}  // namespace

// The hidden fields identify shop and item, then come the option groups in catalogue order and the
// quantity. Both "basket" and "reserve" are https hosts in SimHosts::Scheme, so the form posts to
// the https port even though item pages are served over http.
std::string RenderOrderForm(const SimHosts& hosts, const CatalogueItem& item) {
    std::string html =
        "<form method=\"post\" action=\"" + hosts.Origin(item.stepHost) + "/rms/mall/basket/vc\">\n";
    html += Hidden("shopurl", kShopUrl);
    html += Hidden("item_id", item.id);
    html += Hidden("shop_name", EncodedEuc(kShopName));
    if (item.hiddenItemName) html += Hidden("item_name", EncodedEuc(item.name));
    for (const auto& group : item.options) html += RenderOptionGroup(group);
    // The drop-down offers 1 to 10 only, whereas the text field starts at 1 and accepts whatever
    // is typed, so the receiver of "units" cannot count on a number.
    if (item.units == CatalogueItem::Units::Select) {
        html += "個数<select name=\"units\">\n";
        for (int n = 1; n <= 10; ++n) {
            html += "<option value=\"" + std::to_string(n) + "\">" + std::to_string(n) + "</option>\n";
        }
        html += "</select>\n";
    } else {
        html += "個数<input type=\"text\" name=\"units\" value=\"1\" size=\"3\">\n";
    }
    // The button has no name, so it adds no field of its own to the posted data.
    html += "<input type=\"submit\" value=\"買い物かごに入れる\">\n</form>\n";
    return html;
}

namespace {

// A second form that also carries item_id and shopurl but has no units field and goes to another
// host. It gives a reader of the page a form that it must tell apart from the order form.
std::string RenderInquiryForm(const SimHosts& hosts, const CatalogueItem& item) {
    return "<form method=\"post\" action=\"" + hosts.Origin("ask") + "/rms/mall/inquiry/ask\">\n" +
           Hidden("item_id", item.id) + Hidden("shopurl", kShopUrl) +
           "<input type=\"submit\" value=\"この商品について問い合わせる\">\n</form>\n";
}

OptionGroup Select(std::string name, std::vector<OptionChoice> choices) {
    return {OptionGroup::Kind::Select, std::move(name), std::move(choices)};
}

// Each string serves as both the posted value and the visible label, so "赤" is sent as "赤", unlike
// the size list, where "S" is sent for "Sサイズ".
OptionGroup Radio(std::string name, const std::vector<std::string>& values) {
    OptionGroup group{OptionGroup::Kind::Radio, std::move(name), {}};
    for (const auto& value : values) group.choices.push_back({value, value});
    return group;
}

}  // namespace

// Compares the whole name, labels included: "cart.step" is https, but "cart" alone is not in the
// list and gets http. A new https host must be added here, or Host will give it the http port as
// well.
std::string_view SimHosts::Scheme(std::string_view name) {
    static constexpr std::string_view kHttpsHosts[] = {"basket", "books-step", "reserve",   "ask",
                                                       "login",  "fake-login", "cart.step", "login.account"};
    return std::find(std::begin(kHttpsHosts), std::end(kHttpsHosts), name) != std::end(kHttpsHosts) ? "https"
                                                                                                    : "http";
}

// Derives the port from Scheme, so the scheme and port in an Origin always belong together. With
// https port 8124, "login.account" becomes "login.account.localhost:8124".
std::string SimHosts::Host(std::string_view name) const {
    return std::string(name) +
           ".localhost:" + std::to_string(Scheme(name) == "https" ? HttpsPort_ : HttpPort_);
}

std::string SimHosts::Origin(std::string_view name) const {
    return std::string(Scheme(name)) + "://" + Host(name);
}

// Each entry covers one variation of the item page. Fields left out of the braces keep their
// CatalogueItem defaults: quantity as a drop-down, a hidden item_name, no time sale and the basket
// host.
std::optional<ItemPage> CatalogueItemPage(std::string_view name) {
    const OptionGroup size = Select("size", {{"S", "Sサイズ"}, {"M", "Mサイズ"}, {"L", "Lサイズ"}});
    const OptionGroup color = Radio("color", {"赤", "青", "白"});
    if (name == "option-item") {
        CatalogueItem item{"10000001", "テスト商品<br>オプション付き", "1,980円", {size, color}};
        return ItemPage{"【楽天市場】テスト商品 オプション付き：シミュレータ商店", {item}, true};
    }
    if (name == "units-item") {
        // The trailing false drops the hidden item_name, so the name, with its "<br>", is found
        // only in the heading's span.
        CatalogueItem item{"10000002", "数量入力の<br>商品", "500円", {}, CatalogueItem::Units::Text, false};
        return ItemPage{"【楽天市場】数量入力の商品：シミュレータ商店", {item}, false};
    }
    // Three forms on one page, each with different inputs: a select, radios, and no options but a
    // typed quantity. The heading names only the first item, so the other two are identified by
    // their hidden fields.
    if (name == "multi-item") {
        CatalogueItem first{"10000011", "まとめ商品A", "1,000円", {size}};
        CatalogueItem second{"10000012", "まとめ商品B", "2,000円", {color}};
        CatalogueItem third{"10000013", "まとめ商品C", "3,000円", {}, CatalogueItem::Units::Text};
        return ItemPage{"【楽天市場】まとめ商品：シミュレータ商店", {first, second, third}, false};
    }
    if (name == "timesale-item") {
        CatalogueItem item{"10000004", "タイムセール商品", "9,800円", {size}};
        item.timeSale = true;
        return ItemPage{"【楽天市場】タイムセール商品：シミュレータ商店", {item}, false};
    }
    if (name == "reserve-item") {
        CatalogueItem item{"10000005", "予約商品", "4,500円", {}};
        // Only the order form's target changes; the rest of the page is the same as for an
        // ordinary item.
        item.stepHost = "reserve";
        return ItemPage{"【楽天市場】予約商品：シミュレータ商店", {item}, false};
    }
    return std::nullopt;
}

// With forms 2 and options 3 the ids are 20000001 and 20000002, and each item has opt1 as select,
// opt2 as radio and opt3 as select, with values v1 to v5. Group names repeat from item to item
// without clashing, since radio buttons are grouped per form. A count of zero or less yields no
// forms or no groups.
ItemPage GeneratedItemPage(int forms, int options) {
    ItemPage page{"【楽天市場】ベンチマーク用商品：シミュレータ商店", {}, false};
    for (int f = 0; f < forms; ++f) {
        CatalogueItem item{
            std::to_string(20000001 + f), "ベンチマーク商品" + std::to_string(f + 1), "100円", {}};
        for (int o = 0; o < options; ++o) {
            const std::string name = "opt" + std::to_string(o + 1);
            std::vector<OptionChoice> choices;
            for (int c = 1; c <= 5; ++c)
                choices.push_back({"v" + std::to_string(c), "選択肢" + std::to_string(c)});
            item.options.push_back(
                {o % 2 == 0 ? OptionGroup::Kind::Select : OptionGroup::Kind::Radio, name, choices});
        }
        page.items.push_back(std::move(item));
    }
    return page;
}

// The two books differ on purpose in what a reader must cope with: one subtitle and a price
// without "円", against two subtitles and a price with it.
std::optional<BookPage> CatalogueBookPage(std::string_view number) {
    if (number == "11111111") return BookPage{"11111111", "シミュレータ入門", {"第2版"}, "1,500"};
    if (number == "22222222") return BookPage{"22222222", "テスト全集", {"上巻", "特装版"}, "3,300円"};
    return std::nullopt;
}

// The end is 24 hours later and shows only the date. Going through localtime_r lets the calendar
// carry over, so a start on 31 January normally ends on 1 February. The result depends on the time
// zone of the process.
std::string TimeSaleText(std::time_t start) {
    std::tm begin{};
    std::tm end{};
    const std::time_t next = start + 24 * 60 * 60;
    localtime_r(&start, &begin);
    localtime_r(&next, &end);
    // With four-digit years the text takes 47 bytes: 20 digits and nine characters of three UTF-8
    // bytes each. snprintf would cut anything longer than the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日%02d時%02d分～%04d年%02d月%02d日",
                  begin.tm_year + 1900, begin.tm_mon + 1, begin.tm_mday, begin.tm_hour, begin.tm_min,
                  end.tm_year + 1900, end.tm_mon + 1, end.tm_mday);
    return text;
}

// The item's name and price go in unescaped, because a name may hold "<br>" as real markup; a
// catalogue entry must therefore already be valid HTML. saleStart matters only for items with
// timeSale set.
std::string RenderItemPage(const SimHosts& hosts, const ItemPage& page, std::time_t saleStart,
                           PageOptions options) {
    std::string html = Head(page.title);
    html += "<div id=\"pagebody\">\n";
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const CatalogueItem& item = page.items[i];
        html += "<table class=\"item\"><tr><td>\n";
        // The name span stands before the first form only: the reader keeps it for every later form.
        if (i == 0) html += "<h1><span class=\"item_name\">" + item.name + "</span></h1>\n";
        if (item.timeSale) html += "<span class=\"time_sale\">" + TimeSaleText(saleStart) + "</span>\n";
        html += "価格 <span class=\"price2\"> " + item.price + " </span>\n";
        if (i == 0 && page.inquiryForm) html += RenderInquiryForm(hosts, item);
        // With lack the order forms disappear but name, price and inquiry form stay, so the page
        // still looks like an item page that merely has nothing to order with.
        if (!options.lack) html += RenderOrderForm(hosts, item);
        html += "</td></tr></table>\n";
    }
    html += "</div>\n";
    return html + kTail;
}

// Unlike the item page, title, subtitles and price are plain text and get escaped here. The order
// form names the book only by item_id, with no shop fields and no option groups, and lack removes
// that form as a whole.
std::string RenderBookPage(const SimHosts& hosts, const BookPage& page, PageOptions options) {
    std::string html = Head("【楽天ブックス】" + page.title);
    html += "<div id=\"productInfo\" class=\"hproduct\">\n<h1><span class=\"fn\">" + EscapeHtml(page.title) +
            "</span>";
    for (const auto& sub : page.subTitles) html += "<span class=\"subTitle\">" + EscapeHtml(sub) + "</span>";
    html += "</h1>\n価格 <span class=\"price\">" + EscapeHtml(page.price) + "</span>\n";
    if (!options.lack) {
        html += "<form method=\"post\" action=\"" + hosts.Origin("books-step") + "/rms/mall/basket/vc\">\n";
        html += Hidden("item_id", page.number);
        html += "個数<input type=\"text\" name=\"units\" value=\"1\" size=\"3\">\n";
        html += "<input type=\"submit\" value=\"買い物かごに入れる\">\n</form>\n";
    }
    html += "</div>\n";
    return html + kTail;
}

std::string RenderErrorPage() {
    return Head("【楽天市場】エラー") +
           "<img src=\"error.gif\" alt=\"エラー\">\n<p>ただいまページを表示できません。</p>\n" + kTail;
}

std::string RenderBusyPage() {
    return RenderPlainPage("アクセスが集中しております",
                           "ただいまアクセスが集中しております。しばらくしてから再度お試しください。");
}

std::string RenderInquiryPage() {
    return RenderPlainPage("【楽天市場】商品についての問い合わせ", "お問い合わせ内容を入力してください。");
}

namespace {
// A click handler that holds the renderer's main thread, as a heavy page's script does on a loaded
// machine: whatever asked for the click hears back only seconds later.
std::string ClickHandler(bool busy) {
    return busy ? " onclick=\"var until = Date.now() + 6500; while (Date.now() < until) {}\"" : "";
}
}  // namespace

// Both buttons sit in one form with one target, so the receiver tells them apart by the button's
// name; a browser sends an image button as coordinates, such as "normal_order.x" and
// "normal_order.y". With lack the form and its sid remain, but neither button is there.
std::string RenderBasketPage(const BasketView& view, PageOptions options) {
    std::string html = Head("【楽天市場】買い物かご");
    html += "<p>商品番号 " + EscapeHtml(view.itemId) + " 数量 " + EscapeHtml(view.units) + "</p>\n";
    html += "<form method=\"post\" action=\"" + view.stepOrigin + "/rms/mall/basket/order\">\n";
    html += Hidden("sid", view.sessionId);
    if (!options.lack) {
        if (view.quickButton) {
            html += "<input type=\"image\" name=\"quick_order\" src=\"" + view.stepOrigin +
                    "/img/order_quick_button.gif\" alt=\"かんたん注文\"" + ClickHandler(view.busyClicks) +
                    ">\n";
        }
        html += "<input type=\"image\" name=\"normal_order\" src=\"" + view.stepOrigin +
                "/img/order_button.gif\" alt=\"ご購入手続きへ\"" + ClickHandler(view.busyClicks) + ">\n";
    }
    html += "</form>\n";
    return html + kTail;
}

// The action is escaped because a full address may contain "&" in its query. With lack the user
// field and the submit button stay and only the password field is missing.
std::string RenderLoginPage(const LoginView& view, PageOptions options) {
    std::string html = Head("【楽天市場】ログイン");
    if (view.failed) html += "<p class=\"error\">ユーザIDまたはパスワードが正しくありません。</p>\n";
    html += "<form method=\"post\" action=\"" + EscapeHtml(view.formAction) + "\">\n";
    html += Hidden("sid", view.sessionId);
    html += "ユーザID <input type=\"text\" name=\"u\" value=\"" + EscapeHtml(view.user) + "\">\n";
    if (!options.lack) {
        html +=
            "パスワード <input type=\"password\" name=\"p\" value=\"" + EscapeHtml(view.password) + "\">\n";
    }
    html += "<input type=\"submit\" value=\"ログイン\">\n</form>\n";
    // An empty shownPassword leaves out the whole paragraph. Otherwise the text is escaped for
    // HTML and, separately, percent-encoded for the link, since each place has its own reserved
    // characters.
    if (!view.shownPassword.empty()) {
        html += "<p class=\"remembered\">" + EscapeHtml(view.shownPassword) +
                " <a href=\"/login?p=" + PercentEncode(view.shownPassword) + "\">ログイン</a></p>\n";
    }
    return html + kTail;
}

// The order is part of the contract: RenderDeliveryPage pairs these values with its labels by
// index, and PositionOf counts from it. The list is built once and lives until the program ends,
// so callers may keep the reference.
const std::vector<std::string>& PaymentValues() {
    static const std::vector<std::string> values{"credit", "cod", "bank"};
    return values;
}

const std::vector<std::string>& DeliveryValues() {
    static const std::vector<std::string> values{"standard", "express", "night"};
    return values;
}

// The match is exact. In PaymentValues "cod" gives 2, and an unknown or empty value gives 0, which
// can't be confused with the first choice because that is 1.
int PositionOf(const std::vector<std::string>& values, std::string_view value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Browsers send only ticked boxes, so a name from this list that is absent from the posted form
// means that the box was cleared.
const std::vector<std::string>& ConfirmCheckboxNames() {
    static const std::vector<std::string> names{"rmail_check", "shop_rating_check", "news_check",
                                                "news_check_shop", "newscheck"};
    return names;
}

std::string RenderDeliveryPage(const StepView& view, PageOptions options) {
    // These labels run parallel to PaymentValues and DeliveryValues. The loops below take their
    // bounds from those lists, so a value added there needs a label here, or the index runs past
    // the array.
    static const char* const kPaymentTexts[] = {"クレジットカード", "代金引換", "銀行振込"};
    static const char* const kDeliveryTexts[] = {"通常配送", "お急ぎ便", "夜間配達"};
    // altFields changes the two field names, the form's address and the submit button's name
    // together; the receiving side must handle both sets.
    const std::string payment = view.altFields ? "pymntId" : "payment";
    const std::string delivery = view.altFields ? "dlvId" : "delivery";
    const std::string action =
        view.altFields ? "/rms/mall/basket/payment" : "/rms/mall/basket/DlvPaymentFork";
    std::string html = Head("【楽天市場】お支払い方法・配送方法の選択");
    html += "<form method=\"post\" action=\"" + view.stepOrigin + action + "\">\n";
    html += Hidden("sid", view.sessionId);
    // lack removes only the payment radios; the delivery radios and the submit button remain.
    if (!options.lack) {
        html += "<p>お支払い方法</p>\n";
        for (std::size_t i = 0; i < PaymentValues().size(); ++i) {
            html += "<label><input type=\"radio\" name=\"" + payment + "\" value=\"" + PaymentValues()[i] +
                    "\"" + (i == 0 ? " checked" : "") + ">" + kPaymentTexts[i] + "</label>\n";
        }
    }
    html += "<p>配送方法</p>\n";
    for (std::size_t i = 0; i < DeliveryValues().size(); ++i) {
        html += "<label><input type=\"radio\" name=\"" + delivery + "\" value=\"" + DeliveryValues()[i] +
                "\"" + (i == 0 ? " checked" : "") + ">" + kDeliveryTexts[i] + "</label>\n";
    }
    html += view.altFields ? "<input type=\"submit\" name=\"B004\" value=\"次へ\">\n"
                           : "<input type=\"submit\" value=\"次へ\">\n";
    html += "</form>\n";
    return html + kTail;
}

std::string RenderConfirmPage(const StepView& view, PageOptions options) {
    std::string html = Head("【楽天市場】ご注文内容の確認");
    html += "<form method=\"post\" action=\"" + view.stepOrigin + "/rms/mall/basket/commit\">\n";
    html += Hidden("sid", view.sessionId);
    for (const auto& name : ConfirmCheckboxNames()) {
        html += "<label><input type=\"checkbox\" name=\"" + name + "\" value=\"1\" checked>" + name +
                "</label>\n";
    }
    if (!options.lack) {
        // The conditional covers the whole concatenation: altFields gives a plain submit button,
        // otherwise an image button. The busy click handler belongs to the image button alone, so
        // busyClicks has no effect with altFields.
        html += view.altFields ? "<input type=\"submit\" name=\"B001\" value=\"注文を確定する\">\n"
                               : "<input type=\"image\" name=\"commit_order\" src=\"" + view.stepOrigin +
                                     "/img/commit_order_button.gif\" alt=\"注文を確定する\"" +
                                     ClickHandler(view.busyClicks) + ">\n";
    }
    html += "</form>\n";
    return html + kTail;
}

std::string RenderCompletePage(std::string_view orderNumber, PageOptions options) {
    // With lack the page still shows the order number but says that the order is being processed
    // instead of thanking for it, so the number alone does not prove completion.
    const std::string text = options.lack ? "ご注文を処理しています。" : "ご注文ありがとうございました。";
    return Head("【楽天市場】ご注文完了") + "<p>" + text + "</p>\n<p>注文番号 " + EscapeHtml(orderNumber) +
           "</p>\n" + kTail;
}

// Both arguments are escaped, so they can only be text, not markup. The busy and inquiry pages are
// built on this.
std::string RenderPlainPage(std::string_view title, std::string_view text) {
    return Head(title) + "<p>" + EscapeHtml(text) + "</p>\n" + kTail;
}

}  // namespace kiboro::marketsim
