#pragma once
// Every anchor kiboro knows of the marketplace's script-drawn pages ("app pages"), one table per
// page kind: element ids, irc attributes, roles, aria-labels, visible texts, routes and JSON paths.
// The logic reads these tables and names no anchor of its own, so a change of the site is a change
// of one table here. Texts are CP932 bytes, as everywhere in the logic layers.
//
// Nobody has seen the live pages from here; what public sources showed is what these tables hold.

#include <string_view>

namespace kiboro::app_page {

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

// The served page around the island. The empty element the page's script draws the buy box into:
// a page that has it, no island and no order form is a page of today's kind whose data is missing.
inline constexpr std::string_view kBuyBoxContainerId = "rakutenLimitedId_aroundCart";
// What the page says before the sale's start, found in its text (outside scripts).
inline constexpr std::string_view kBeforeSaleText =
    "\x94\xcc\x94\x84\x8a\xfa\x8a\xd4\x91\x4f\x82\xc5\x82\xb7";  // 販売期間前です
}  // namespace island

// The item page's buy box, drawn by script after load.

// Today's login (the account host): the ID step, the password step, the remembered-member page.

// The basket application: the basket, the confirmation route, the completion.

// Refusals: pages and answers that say the marketplace turned a request away.

}  // namespace kiboro::app_page
