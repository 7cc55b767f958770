/*
 * Finds the variant combination an order names, and empties or overlays order records. The
 * scheduler uses the last two together: ClearRecord, then MergeInto, gives a run its own copy of
 * the entry.
 */
#include "core/OrderItem.h"

namespace kiboro::core {

// The result points into read.Skus, so it holds only while that vector stays unchanged.
const ItemSku* FindSku(const OrderItem& read, std::string_view variantId) {
    if (variantId.empty()) return nullptr;
    const auto sku = std::ranges::find(read.Skus, variantId, &ItemSku::VariantId);
    return sku == read.Skus.end() ? nullptr : &*sku;
}

std::optional<std::vector<std::string>> VariantLabelsToPress(const OrderItem& read,
                                                             std::string_view variantId) {
    const ItemSku* sku = FindSku(read, variantId);
    // No value means the id is unknown; an empty list means a combination without selectors, where
    // nothing is to be pressed.
    if (sku == nullptr) return std::nullopt;
    return sku->ValuesUtf8;
}

void ClearRecord(OrderItem& record) {
    record.ID.clear();
    record.URL.clear();
    record.Name.clear();
    record.ShopURL.clear();
    record.ShopName.clear();
    record.SaleStart = 0;
    record.Price.clear();
    record.OrderTime = 0;
    record.Started = 0;
    record.Status.clear();
    record.OrderCnt = 0;
    record.OptionCount = 0;
    record.Design = PageDesign::Classic;
    record.VariantId.clear();
    record.Skus.clear();
    record.Buyable = ItemBuyable::Unknown;
    record.ItemNumber.clear();
    record.SaleNotice.clear();
}

void MergeInto(const OrderItem& source, OrderItem& target) {
    for (std::string OrderItem::*text :
         {&OrderItem::ID, &OrderItem::URL, &OrderItem::Name, &OrderItem::ShopURL, &OrderItem::ShopName,
          &OrderItem::Price, &OrderItem::VariantId, &OrderItem::ItemNumber, &OrderItem::SaleNotice}) {
        if (!(source.*text).empty()) target.*text = source.*text;
    }
    if (source.SaleStart != 0) target.SaleStart = source.SaleStart;
    if (source.OrderTime != 0) target.OrderTime = source.OrderTime;
    // Options are replaced as a whole, never mixed: a source with 2 over a target with 3 leaves 2
    // in use.
    if (source.OptionCount != 0) {
        target.OptionCount = source.OptionCount;
        target.Options = source.Options;
    }
    // Classic is also the default, so it carries no information and never turns an App target
    // back.
    if (source.Design == PageDesign::App) target.Design = PageDesign::App;
    if (!source.Skus.empty()) target.Skus = source.Skus;
    if (source.Buyable != ItemBuyable::Unknown) target.Buyable = source.Buyable;
    // Copied even when empty or zero, so an entry without a status clears the target's.
    target.Status = source.Status;
    target.OrderCnt = source.OrderCnt;
    target.Started = source.Started;
}

}  // namespace kiboro::core
