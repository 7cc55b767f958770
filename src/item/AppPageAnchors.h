#pragma once
// Every anchor kiboro knows of the marketplace's script-drawn pages ("app pages"), one table per
// page kind: element ids, irc attributes, roles, aria-labels, visible texts, routes and JSON paths.
// The logic reads these tables and names no anchor of its own, so a change of the site is a change
// of one table here. Texts are CP932 bytes, as everywhere in the logic layers.
//
// Nobody has seen the live pages from here. Each anchor says whether a public source shows it
// (Seen) or it is our guess where the sources say nothing (Guess): a guessed anchor may confirm a
// state the flow tells by seen ones, or hasten it, but the flow never requires it. Every visible
// text is a list, so that a word the site changes during a roll-out is one more entry.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser/Page.h"
#include "text/Cp932.h"

namespace kiboro::app_page {

enum class Source { Seen, Guess };

// An element of a live page as a table names it: the stable parts as CSS (tags, ids, roles,
// aria-labels, irc and other attributes, never a class name made by a build), and the visible
// texts one of which it must show, compared as the text match says (white space aside); no texts:
// any text, as the match says.
struct Anchor {
    std::string_view css;
    std::span<const std::string_view> texts;  // CP932
    browser::TextMatch match = browser::TextMatch::Any;
    Source source = Source::Guess;

    // One query per text (one with no text when there are none).
    std::vector<browser::ElementQuery> Queries() const {
        if (texts.empty()) return {{std::string(css), {}, match}};
        std::vector<browser::ElementQuery> queries;
        for (const std::string_view text : texts)
            queries.push_back({std::string(css), std::string(text), match});
        return queries;
    }
};

// Whether words (CP932) hold any of texts.
inline bool SaysAnyOf(std::string_view words, std::span<const std::string_view> texts) {
    for (const std::string_view text : texts) {
        if (ContainsCp932(words, text)) return true;
    }
    return false;
}

// The item page's JSON island and the paths read from it.
namespace island {
// The island: <script type="application/json" id="item-page-app-data">, matched exactly (the page's
// other JSON, such as its recommendations, carries ids that begin alike and the same keys).
inline constexpr std::string_view kId = "item-page-app-data";
inline constexpr std::string_view kType = "application/json";
// JSON paths, their keys joined by dots. The item object, and where it stands too when the first
// path is missing.
inline constexpr std::string_view kItemPath = "newApi.itemInfoSku";
inline constexpr std::string_view kItemFallbackPath = "api.data.itemInfoSku";
// From the island's root: the shop code (the address's first path part) and the shop's name.
inline constexpr std::string_view kShopCodePath = "shop.shopUrl";
inline constexpr std::string_view kShopNamePath = "shop.shopName";
// From the item object.
inline constexpr std::string_view kItemIdPath = "itemId";  // a number
inline constexpr std::string_view kTitlePath = "title";    // may hold <br>
inline constexpr std::string_view kItemNumberPath = "pcFields.itemNumber";
inline constexpr std::string_view kMinPricePath =
    "purchaseInfo.purchaseBySellType.normalPurchase.price.minPrice";
inline constexpr std::string_view kMaxPricePath =
    "purchaseInfo.purchaseBySellType.normalPurchase.price.maxPrice";
inline constexpr std::string_view kPurchaseConditionPath =
    "purchaseInfo.purchaseBySellType.purchaseCondition";
inline constexpr std::string_view kPurchaseEnabled = "enabled";
inline constexpr std::string_view kPurchaseSoldOut = "sold-out";
// Variant selectors [{label, values: [{value, label}]}].
inline constexpr std::string_view kSelectorsPath = "variantSelectors";
inline constexpr std::string_view kSelectorLabelPath = "label";
inline constexpr std::string_view kSelectorValuesPath = "values";
inline constexpr std::string_view kValueKeyPath = "value";
inline constexpr std::string_view kValueLabelPath = "label";
// Combinations [{variantId, selectorValues: [one value per selector], hidden, taxIncludedPrice}].
inline constexpr std::string_view kSkusPath = "sku";
inline constexpr std::string_view kSkuVariantIdPath = "variantId";
inline constexpr std::string_view kSkuSelectorValuesPath = "selectorValues";
inline constexpr std::string_view kSkuHiddenPath = "hidden";
inline constexpr std::string_view kSkuPricePath = "taxIncludedPrice";
// Stock per combination [{variantId, newPurchaseSku: {stockCondition}}]; only the sold-out and the
// nearly sold-out combinations are listed.
inline constexpr std::string_view kStockPath = "purchaseInfo.sku";
inline constexpr std::string_view kStockVariantIdPath = "variantId";
inline constexpr std::string_view kStockConditionPath = "newPurchaseSku.stockCondition";
inline constexpr std::string_view kStockSoldOut = "sold-out";
// Item options (項目選択肢), beside the variants:
// [{key, label or displayName, required, type or inputType, selections: [{value}]}]. Seen: the list
// and key, selections, value, as data scrapers read them (medium confidence). Guessed: the rest,
// after what the merchant side defines for an option (a display name, an input type, required);
// none of it has been seen in the island. An option without a label is named by its key; one
// without required is not required.
inline constexpr std::string_view kOptionsPath = "customizationOptions";           // seen
inline constexpr std::string_view kOptionKeyPath = "key";                          // seen
inline constexpr std::string_view kOptionSelectionsPath = "selections";            // seen
inline constexpr std::string_view kOptionSelectionValuePath = "value";             // seen
inline constexpr std::string_view kOptionLabelPaths[] = {"label", "displayName"};  // guessed
inline constexpr std::string_view kOptionRequiredPath = "required";                // guessed; a bool
inline constexpr std::string_view kOptionTypePaths[] = {"type", "inputType"};      // guessed
// The input types, compared without regard to case, that make an option free text (one the buyer
// types); guessed. An option without selections is free text as well.
inline constexpr std::string_view kOptionFreeTextTypes[] = {"free_text", "freetext", "free-text", "text"};

// The served page around the island. The empty element the page's script draws the buy box into:
// a page that has it, no island and no order form is a page of today's kind whose data is missing.
inline constexpr std::string_view kBuyBoxContainerId = "rakutenLimitedId_aroundCart";
// What the page says before the sale's start, found in its text (outside scripts).
inline constexpr std::string_view kBeforeSaleText =
    "\x94\xcc\x94\x84\x8a\xfa\x8a\xd4\x91\x4f\x82\xc5\x82\xb7";  // 販売期間前です
}  // namespace island

// The item page's buy box, drawn by script after load.
namespace buy_box {
// The add control, with its label; before a sale's start it may be disabled, or (on pages not
// seen) missing. Whether the irc attribute sits on the button or on a box around it is not known.
inline constexpr std::string_view kAddLabels[] = {"\x82\xa9\x82\xb2\x82\xc9\x92\xc7\x89\xc1"};  // かごに追加
inline constexpr Anchor kAddControl{
    "[irc=AddToCartPurchaseButtonFixed] button, button[irc=AddToCartPurchaseButtonFixed], "
    "[irc=AddToCartPurchaseButtonFixed] [role=button], [role=button][irc=AddToCartPurchaseButtonFixed]",
    kAddLabels, browser::TextMatch::Exact, Source::Seen};
// The quantity: whatever field the Quantity box holds (an input, a select, a spin button). An item
// sold one per order shows none.
inline constexpr Anchor kQuantityField{
    "[irc=Quantity] input, [irc=Quantity] select, [irc=Quantity] [role=spinbutton], input[irc=Quantity], "
    "select[irc=Quantity]",
    {},
    browser::TextMatch::Any,
    Source::Seen};
// The variant selectors: in this area, one group per selector, named by its label followed by a
// colon (「カラー：」, showing 「未選択」 until a value is chosen); a value's button names the value
// in aria-label, and is unavailable when disabled (or aria-disabled) or when it shows one of
// kUnavailableTexts.
inline constexpr std::string_view kVariantArea = "[irc=SkuSelectionArea]";
inline constexpr std::string_view kVariantButton = "button";
inline constexpr std::string_view kVariantLabelAttribute = "aria-label";
inline constexpr std::string_view kVariantChosen = "[aria-pressed=true]";  // Guess: how a choice shows
inline constexpr std::string_view kGroupLabelEnds[] = {"\x81\x46", ":"};   // ：
inline constexpr std::string_view kUnavailableTexts[] = {
    "\x94\x84\x82\xe8\x90\xd8\x82\xea",  // 売り切れ
    "\x8d\xc4\x93\xfc\x89\xd7",          // 再入荷
};
// The item options (項目選択肢): a select each in this area, named by the option's label and
// starting with 「選択してください」.
inline constexpr std::string_view kOptionArea = "[irc=OptionArea]";
inline constexpr std::string_view kOptionField = "select";
// Words that say the add went in, in a dialog or a message: they only hasten what the basket tells.
inline constexpr std::string_view kAddedTexts[] = {
    "\x94\x83\x82\xa2\x95\xa8\x82\xa9\x82\xb2\x82\xc9\x92\xc7\x89\xc1\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd",  // 買い物かごに追加しました
    "\x82\xa9\x82\xb2\x82\xc9\x92\xc7\x89\xc1\x82\xb5\x82\xdc\x82\xb5\x82\xbd",  // かごに追加しました
};
inline constexpr Anchor kAdded{"[role=dialog], [role=alert], [role=status]", kAddedTexts,
                               browser::TextMatch::Contains, Source::Guess};
// What the box says when it refuses an add or misses a choice.
inline constexpr Anchor kMessage{
    "[role=alert], [role=dialog]", {}, browser::TextMatch::NonEmpty, Source::Guess};
// The page's words before a sale's start, served or drawn.
inline constexpr std::string_view kBeforeSaleTexts[] = {
    "\x94\xcc\x94\x84\x8a\xfa\x8a\xd4\x91\x4f"};  // 販売期間前
inline constexpr Anchor kBeforeSale{"#rakutenLimitedId_aroundCart, #rakutenLimitedId_aroundCart *",
                                    kBeforeSaleTexts, browser::TextMatch::Contains, Source::Seen};
}  // namespace buy_box

// Today's login (the account host): the ID step, the password step, the remembered-member page.
namespace login {
inline constexpr std::string_view kNextLabels[] = {"\x8e\x9f\x82\xd6"};                    // 次へ
inline constexpr std::string_view kSignInLabels[] = {"\x83\x8d\x83\x4f\x83\x43\x83\x93"};  // ログイン
// The ID step (#/sign_in): the member ID, then the control that goes on.
inline constexpr Anchor kUserIdField{"input[name=username]", {}, browser::TextMatch::Any, Source::Seen};
inline constexpr Anchor kNextControl{"[role=button]", kNextLabels, browser::TextMatch::Exact, Source::Seen};
// The password step (#/sign_in/password, a moment after 次へ, same path) and the remembered
// member's page (/session/upgrade, 「ようこそ <ID>」), which shows only the password. The label of
// the control that sends the password is not in the sources.
inline constexpr Anchor kPasswordField{
    "input[type=password][name=password]", {}, browser::TextMatch::Any, Source::Seen};
inline constexpr Anchor kSignInControl{"[role=button]", kSignInLabels, browser::TextMatch::Exact,
                                       Source::Guess};
// Where the application says why it refused (a wrong ID or password): the place script
// applications commonly use.
inline constexpr Anchor kMessage{"[role=alert]", {}, browser::TextMatch::NonEmpty, Source::Guess};
// A step that needs a person: an e-mailed code, in a one-time code field as browsers and password
// managers know it. Other such steps (a passkey, a puzzle) have no mark known: the login staying on
// its own pages without any of these is one.
inline constexpr Anchor kCodeField{
    "input[autocomplete=one-time-code], input[name=code]", {}, browser::TextMatch::Any, Source::Guess};
}  // namespace login

// The basket application at CartStepHost: the basket, one group per shop, each with its lines and
// its own 購入手続き. A member is told apart from a guest by what the basket draws: its heading, its
// lines or its empty-basket words, and no login link; a guest is offered the login by a link.
namespace basket {
// The basket's route under CartStepHost.
inline constexpr std::string_view kCartPath = "/cart";
inline constexpr std::string_view kProceedLabels[] = {
    "\x8d\x77\x93\xfc\x8e\xe8\x91\xb1\x82\xab"};                                          // 購入手続き
inline constexpr std::string_view kLoginLabels[] = {"\x83\x8d\x83\x4f\x83\x43\x83\x93"};  // ログイン
inline constexpr std::string_view kHeadingTexts[] = {
    "\x94\x83\x82\xa2\x95\xa8\x82\xa9\x82\xb2"};  // 買い物かご
inline constexpr std::string_view kEmptyTexts[] = {
    "\x94\x83\x82\xa2\x95\xa8\x82\xa9\x82\xb2\x82\xc9\x8f\xa4\x95\x69\x82\xaa\x93\xfc\x82\xc1\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb9\x82\xf1",  // 買い物かごに商品が入っていません
    "\x94\x83\x82\xa2\x95\xa8\x82\xa9\x82\xb2\x82\xc9\x8f\xa4\x95\x69\x82\xaa\x82\xa0\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1",  // 買い物かごに商品がありません
};
inline constexpr std::string_view kRemoveLabels[] = {"\x8d\xed\x8f\x9c"};   // 削除
inline constexpr std::string_view kQuantityWords[] = {"\x90\x94\x97\xca"};  // 数量
// A group's own 購入手続き (the phone application's label; the PC label is not confirmed).
inline constexpr Anchor kProceed{"button, [role=button]", kProceedLabels, browser::TextMatch::Exact,
                                 Source::Seen};
inline constexpr Anchor kLoginLink{"a[href], button, [role=button]", kLoginLabels, browser::TextMatch::Exact,
                                   Source::Guess};
inline constexpr Anchor kHeading{"h1, h2", kHeadingTexts, browser::TextMatch::Contains, Source::Guess};
inline constexpr Anchor kEmpty{"body *", kEmptyTexts, browser::TextMatch::Contains, Source::Seen};
// A shop's group: the innermost part of the page that names the shop (CSS for any element; the
// shop's name is the text) and holds a kProceed.
inline constexpr std::string_view kGroup = "body *";
// A line: the innermost part of a group (or of the confirmation) that names the item and shows a
// quantity, in a field or after kQuantityWords; one field or one such word per line.
inline constexpr std::string_view kLine = "body *";
inline constexpr Anchor kLineQuantityField{
    "input, select, [role=spinbutton]", {}, browser::TextMatch::Any, Source::Guess};
inline constexpr Anchor kLineQuantityWords{"body *", kQuantityWords, browser::TextMatch::Contains,
                                           Source::Guess};
// A line's own control that takes it out of the basket.
inline constexpr Anchor kRemove{"button, [role=button], a", kRemoveLabels, browser::TextMatch::Exact,
                                Source::Guess};
}  // namespace basket

// The confirmation route and the completion, in the basket application.
namespace checkout {
inline constexpr std::string_view kConfirmationPath = "/order-confirmation";
inline constexpr std::string_view kClearMailLabel =
    "\x82\xb7\x82\xd7\x82\xc4\x82\xcc\x91\x49\x91\xf0\x82\xf0\x89\xf0\x8f\x9c";  // すべての選択を解除
// The control that clears every mail-magazine row; the rows are the [role=checkbox] rows of the
// part of the page that holds it (other checked rows, such as points or a saved card, are the
// member's own).
inline constexpr Anchor kClearMail{
    "button[aria-label=\"\x82\xb7\x82\xd7\x82\xc4\x82\xcc\x91\x49\x91\xf0\x82\xf0\x89\xf0\x8f\x9c\"], "
    "[role=button][aria-label=\"\x82\xb7\x82\xd7\x82\xc4\x82\xcc\x91\x49\x91\xf0\x82\xf0\x89\xf0\x8f\x9c\"]",
    {},
    browser::TextMatch::Any,
    Source::Seen};
inline constexpr std::string_view kMailSection = "body *";  // the innermost part holding kClearMail and rows
inline constexpr std::string_view kMailRow = "[role=checkbox]";
inline constexpr Anchor kMailChecked{
    "[role=checkbox][aria-checked=true]", {}, browser::TextMatch::Any, Source::Seen};
// The final button, by the labels it may read (the help pages speak of 「注文を確定」).
inline constexpr std::string_view kFinalLabels[] = {
    "\x92\x8d\x95\xb6\x82\xf0\x8a\x6d\x92\xe8\x82\xb7\x82\xe9",          // 注文を確定する
    "\x82\xb2\x92\x8d\x95\xb6\x82\xf0\x8a\x6d\x92\xe8\x82\xb7\x82\xe9",  // ご注文を確定する
};
inline constexpr Anchor kFinalControl{"button, [role=button]", kFinalLabels, browser::TextMatch::Exact,
                                      Source::Guess};
// What the confirmation says: a notice (delivery dates, coupons) is no outcome; only these words,
// seen at the start second of big sales, end the wait for the completion early.
inline constexpr Anchor kMessage{"[role=alert]", {}, browser::TextMatch::NonEmpty, Source::Guess};
inline constexpr std::string_view kRefusedTexts[] = {
    "\x88\xea\x8e\x9e\x93\x49\x82\xc8\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81"
    "\x5b",                                                      // 一時的なシステムエラー
    "\x97\x5c\x8a\xfa\x82\xb9\x82\xca\x83\x47\x83\x89\x81\x5b",  // 予期せぬエラー
    "\x8e\x9e\x8a\xd4\x82\xf0\x92\x75\x82\xa2\x82\xc4\x82\xa8\x8e\x8e\x82\xb5\x82\xad\x82\xbe"
    "\x82\xb3"
    "\x82\xa2",  // 時間を置いてお試しください
};
// The completion, by the texts it may thank with (its address and text are not known).
inline constexpr std::string_view kCompleteTexts[] = {
    "\x82\xb2\x92\x8d\x95\xb6\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
    "\x82\xdc\x82\xb7",  // ご注文ありがとうございます
    "\x82\xb2\x92\x8d\x95\xb6\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
    "\x82\xdc\x82\xb5\x82\xbd",  // ご注文ありがとうございました
};
inline constexpr Anchor kComplete{"h1, h2", kCompleteTexts, browser::TextMatch::Contains, Source::Guess};
// The order number on the completion: the text after this label and a colon (its form
// NNNNNN-YYYYMMDD-NNNNNNNNNN is seen; where the page shows it is not).
inline constexpr std::string_view kOrderNumberLabels[] = {"\x92\x8d\x95\xb6\x94\xd4\x8d\x86"};  // 注文番号
inline constexpr Anchor kOrderNumber{"body *", kOrderNumberLabels, browser::TextMatch::Contains,
                                     Source::Guess};
}  // namespace checkout

// Refusals: pages and answers that say the marketplace turned a request away.
namespace refusal {
// A busy page, told by its title or its heading (never by words anywhere in its body: a shop's
// description may speak of busy days), or by kBusyStatuses on a page without the buy box's
// container. Tried again as a person would.
inline constexpr std::string_view kBusyTexts[] = {
    "\x83\x41\x83\x4e\x83\x5a\x83\x58\x82\xaa\x8f\x57\x92\x86",  // アクセスが集中
    "\x88\xea\x8e\x9e\x93\x49\x82\xc8\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81"
    "\x5b",  // 一時的なシステムエラー
    "\x8e\x9e\x8a\xd4\x82\xf0\x92\x75\x82\xa2\x82\xc4\x82\xa8\x8e\x8e\x82\xb5\x82\xad\x82\xbe"
    "\x82\xb3"
    "\x82\xa2",  // 時間を置いてお試しください
};
inline constexpr Anchor kBusyHeading{"h1, h2", kBusyTexts, browser::TextMatch::Contains, Source::Seen};
// HTTP statuses a busy marketplace answers with.
inline constexpr int kBusyStatuses[] = {403, 503};
// Sold out: the order ends.
inline constexpr std::string_view kSoldOutTexts[] = {
    "\x94\x84\x82\xe8\x90\xd8\x82\xea",                                  // 売り切れ
    "\x8d\xdd\x8c\xc9\x90\xd8\x82\xea",                                  // 在庫切れ
    "\x8d\xdd\x8c\xc9\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",  // 在庫がありません
};
}  // namespace refusal

}  // namespace kiboro::app_page
