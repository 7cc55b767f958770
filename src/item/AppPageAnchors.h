#pragma once
// Every anchor kiboro knows of the marketplace's script-drawn pages ("app pages"), one table per
// page kind: element ids, irc attributes, roles, aria-labels, visible texts, routes and JSON paths.
// The logic reads these tables and names no anchor of its own, so a change of the site is a change
// of one table here. Texts are CP932 bytes, as everywhere in the logic layers.
//
// Nobody has seen the live pages from here; what public sources showed is what these tables hold.

#include <string_view>

#include "browser/Page.h"

namespace kiboro::app_page {

// An element of a live page as a table names it: the stable parts as CSS (tags, ids, roles,
// aria-labels, irc and other attributes, never a class name made by a build), and the visible
// text it must show, compared as the text match says (white space aside).
struct Anchor {
    std::string_view css;
    std::string_view text;  // CP932
    browser::TextMatch match = browser::TextMatch::Any;

    browser::ElementQuery Query() const { return {std::string(css), std::string(text), match}; }
};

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
// The quantity field: drawn with the box whether or not the item is on sale, so the box is ready
// once it stands.
inline constexpr Anchor kQuantityField{"[irc=Quantity] input", ""};
// The add control; before a sale's start it may be disabled (or, on pages not seen, missing).
inline constexpr Anchor kAddControl{"[irc=AddToCartPurchaseButtonFixed] button",
                                    "\x82\xa9\x82\xb2\x82\xc9\x92\xc7\x89\xc1",
                                    browser::TextMatch::Exact};  // かごに追加
// A variant's button: in this area, named by its value's label in aria-label.
inline constexpr std::string_view kVariantArea = "[irc=SkuSelectionArea]";
inline constexpr std::string_view kVariantButton = "button";
inline constexpr std::string_view kVariantLabelAttribute = "aria-label";
inline constexpr std::string_view kVariantChosen = "[aria-pressed=true]";
// What the box shows once the add went through.
inline constexpr Anchor kAdded{"[role=dialog]",
                               "\x94\x83\x82\xa2\x95\xa8\x82\xa9\x82\xb2\x82\xc9\x92\xc7\x89\xc1\x82\xb5"
                               "\x82\xdc\x82\xb5\x82\xbd",
                               browser::TextMatch::Contains};  // 買い物かごに追加しました
// What the box says is missing before it adds (a choice, the quantity).
inline constexpr Anchor kMessage{"[role=alert]", "", browser::TextMatch::NonEmpty};
}  // namespace buy_box

// Today's login (the account host): the ID step, the password step, the remembered-member page.
namespace login {
// The ID step (#/sign_in): the member ID, then the control that goes on.
inline constexpr Anchor kUserIdField{"input[name=username]", ""};
inline constexpr Anchor kNextControl{"[role=button]", "\x8e\x9f\x82\xd6", browser::TextMatch::Exact};  // 次へ
// The password step (#/sign_in/password, a moment after 次へ, same path) and the remembered
// member's page (/session/upgrade, 「ようこそ <ID>」), which shows only the password.
inline constexpr Anchor kPasswordField{"input[type=password][name=password]", ""};
inline constexpr Anchor kSignInControl{"[role=button]", "\x83\x8d\x83\x4f\x83\x43\x83\x93",
                                       browser::TextMatch::Exact};  // ログイン
// Where the application says why it refused (a wrong ID or password): not seen in the sources;
// the place script applications commonly use.
inline constexpr Anchor kMessage{"[role=alert]", "", browser::TextMatch::NonEmpty};
// A step that needs a person: an e-mailed code, in a one-time code field as browsers and password
// managers know it. Its page was not seen; this is the common mark. Other such steps (a passkey,
// a puzzle) have no mark known: the login staying on its own pages without any of these is one.
inline constexpr Anchor kCodeField{"input[autocomplete=one-time-code], input[name=code]", ""};
}  // namespace login

// The basket application: the basket, the confirmation route, the completion.
namespace basket {
// The basket's route under CartStepHost.
inline constexpr std::string_view kCartPath = "/cart";
// A buyer not signed in is offered the login by a link, which leads to the login and, after it,
// back to the basket.
inline constexpr Anchor kLoginLink{"a[href]", "\x83\x8d\x83\x4f\x83\x43\x83\x93",
                                   browser::TextMatch::Exact};  // ログイン
// A signed-in member is greeted by the member ID followed by this text ("<ID> 様"); the logic
// puts the ID before it and looks for that text exactly.
inline constexpr Anchor kMemberGreeting{"body *", "\x97\x6c", browser::TextMatch::Exact};  // 様
}  // namespace basket

// The checkout: 購入手続き in the basket, then the confirmation route.
namespace checkout {
inline constexpr Anchor kProceed{"button, [role=button]", "\x8d\x77\x93\xfc\x8e\xe8\x91\xb1\x82\xab",
                                 browser::TextMatch::Exact};  // 購入手続き
// The control that clears every mail-magazine row, and a row still checked.
inline constexpr Anchor kClearMail{
    "[aria-label=\"\x82\xb7\x82\xd7\x82\xc4\x82\xcc\x91\x49\x91\xf0\x82\xf0\x89\xf0\x8f\x9c\"]",
    ""};  // すべての選択を解除
inline constexpr Anchor kMailChecked{"[role=checkbox][aria-checked=true]", ""};
// The final button, by the labels it is known to read.
inline constexpr Anchor kFinalControls[] = {
    {"button, [role=button]", "\x92\x8d\x95\xb6\x82\xf0\x8a\x6d\x92\xe8\x82\xb7\x82\xe9",
     browser::TextMatch::Exact},  // 注文を確定する
    {"button, [role=button]", "\x82\xb2\x92\x8d\x95\xb6\x82\xf0\x8a\x6d\x92\xe8\x82\xb7\x82\xe9",
     browser::TextMatch::Exact},  // ご注文を確定する
};
// What the confirmation says when the order call was refused or failed.
inline constexpr Anchor kMessage{"[role=alert]", "", browser::TextMatch::NonEmpty};
// The completion route, by the texts it is known to thank with.
inline constexpr Anchor kCompleteTexts[] = {
    {"h1, h2",
     "\x82\xb2\x92\x8d\x95\xb6\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
     "\x82\xdc\x82\xb7",
     browser::TextMatch::Contains},  // ご注文ありがとうございます
    {"h1, h2",
     "\x82\xb2\x92\x8d\x95\xb6\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
     "\x82\xdc\x82\xb5\x82\xbd",
     browser::TextMatch::Contains},  // ご注文ありがとうございました
};
// The order number on the completion route: the text after this label and a colon.
inline constexpr Anchor kOrderNumber{"body *", "\x92\x8d\x95\xb6\x94\xd4\x8d\x86",
                                     browser::TextMatch::Contains};  // 注文番号
}  // namespace checkout

// Refusals: pages and answers that say the marketplace turned a request away. Texts are looked for
// inside the page's or the alert's words.
namespace refusal {
// Busy: tried again as a person would.
inline constexpr std::string_view kBusyTexts[] = {
    "\x83\x41\x83\x4e\x83\x5a\x83\x58\x82\xaa\x8f\x57\x92\x86",  // アクセスが集中
};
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
