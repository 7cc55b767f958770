// Today's item pages, drawn by script, beside the classic ones (SimAppPages.h):
//   item.localhost, GET /sim-shop/<name>/, page "app-item" (EUC-JP as every item page), in this
//   order: <meta itemprop="sku" content="sim-shop:<name>">, <meta itemprop="price" content="<first
//   variant's price>">, the title in <h1>, the price, on a presale page before its start
//   "販売期間前です", the empty <div id="rakutenLimitedId_aroundCart"></div>, the island
//   <script type="application/json" id="item-page-app-data"> and the buy box's script.
//     app-variants           item 10000101 "テストTシャツ<br>カラー・サイズ選択" (SIM-TS-001): カラー (values
//                            red, blue, white labelled レッド, ブルー, ホワイト) × サイズ (S, M, L labelled
//                            Sサイズ, Mサイズ, Lサイズ), variants sim-ts-<color>-<size>, 1,980円 (L 2,280円);
//                            blue×L sold out, white×L hidden, red×S 3 left; option ラッピング (なし, あり)
//     app-socks              item 10000108 "テストソックス<br>カラー・サイズ選択" (SIM-SK-001): the same
//                            colours, sizes, prices and stock as app-variants, variants
//                            sim-sk-<color>-<size>, no option
//     app-single             item 10000102, one variant sim-10000102, 1,200円
//     app-presale            item 10000103, 12,800円, sold from its sale start: ?sale=YYYYMMDDHHMM
//                            (local time) or ?sale_in=<minutes> from now by the marketplace's clock
//                            (the time server's, --clock-offset), cut to the minute. The start an
//                            address sets stays for loads without one (at first: an hour after the
//                            first load); the buy box shows "販売期間 <start>～<end>" (one day)
//     app-lookalike          item 10000104; before its island another
//                            <script type="application/json" id="item-page-app-data-recommend">
//                            with the same keys and another item and shop
//     app-no-island          an app page (empty buy box, its script) without the island
//     app-broken-island      its island cut off half-way (not JSON)
//     app-with-classic-form  item 10000107: the island and also an ordinary order form
//   The island: {"related":{"items":[other items]},"shop":{shopId,shopName,shopUrl},
//   "newApi":{"itemInfoSku":ITEM},"api":{"data":{"itemInfoSku":ITEM}}}, ITEM the same at both
//   paths: itemId and shopId (numbers), manageNumber, title, pcFields.itemNumber, inventoryType
//   (single, multiple), variantSelectors [{key,label,values:[{value,label}]}], sku [{variantId,
//   selectorValues,hidden,taxIncludedPrice}], purchaseInfo {purchaseBySellType {normalPurchase.price
//   {minPrice,maxPrice},purchaseCondition "enabled"}, sku [{variantId,newPurchaseSku {stockCondition
//   "sold-out",quantity 0}}] (sold-out variants only), variantMappedInventories [{sku,inventoryId,
//   quantity}]}, features.displayNormalCartButton true. No sale period.
//   The buy box, drawn into the empty div 200 ms after load from the island (nothing when it is
//   missing or broken); class names are "<name>--<hash>", the hash made afresh at every load:
//     [irc="SkuSelectionArea"]  per selector a group headed "<label>：" and the chosen label or
//                               "未選択", and per value <button type="button" class="type-sku-button--
//                               <hash>" aria-label="<value's label>" aria-pressed="true|false">; a value
//                               that makes no available variant with those chosen in the other groups
//                               is disabled with aria-disabled="true", and shows "売り切れ" when its
//                               variants are sold out
//     [irc="OptionArea"]        per option a <label> and a <select> whose first option is
//                               "選択してください" (value "")
//     [irc="Quantity"]          <input type="text" aria-label="数量"> holding "1"
//     [irc="AddToCartPurchaseButtonFixed"]  <button type="button">かごに追加</button>, disabled with
//                               aria-disabled="true" before a presale item's start (scenario
//                               presale-open-button: never) and while an add is on its way
//     [role="alert"]            what is missing: "サイズを選択してください", ...
//     [role="dialog"]           after an add: "買い物かごに追加しました" and a link to the basket
//   The box keeps what it was told by events only: the buttons' clicks, the selects' change and the
//   quantity's input events. A value set by script without its event is not seen, and is put back
//   whenever the box is drawn anew. The add button posts to the basket application's add
//   (CartAppRoom.cpp); a refusal is shown as an alert (window.alert) of its resultMessage, a failed
//   call as an alert too:
//   "ただいまアクセスが集中しております。しばらくしてから再度お試しください。" for a 403 or 503 answer,
//   "通信エラーが発生しました。時間をおいて再度お試しください。" for anything else (no answer, no JSON).

#include "AppItemRoom.h"

namespace kiboro::marketsim {

std::time_t AppItemRoom::SaleStartOf(const AppItem& item, const FormFields& query) {
    const std::time_t now = std::chrono::system_clock::to_time_t(House_.TimeServer().Now());
    const std::lock_guard lock(Mutex_);
    if (const auto requested = RequestedSaleStart(query, now)) {
        SaleStarts_[item.itemId] = *requested;
    }
    return SaleStarts_.try_emplace(item.itemId, MinutesAfter(now, 60)).first->second;
}

void AppItemRoom::SendItemPage(RequestContext& ctx, httplib::Response& res, const AppItem& item) {
    const SimHosts& hosts = House_.Hosts();
    AppItemView view{hosts.Origin("cart.step") + "/api/cart/add", hosts.Origin("cart.step") + "/cart",
                     House_.MarketNowMs()};
    if (item.presale) {
        view.saleStartMs = static_cast<std::int64_t>(SaleStartOf(item, ctx.query)) * 1000;
        view.openBeforeSale = House_.ScenarioSwitches().TakeFlag(Fault::PresaleOpenButton);
    }
    House_.SendPage(ctx, res, "app-item", [&hosts, &item, &view](PageOptions options) {
        return RenderAppItemPage(hosts, item, view, options);
    });
}

}  // namespace kiboro::marketsim
