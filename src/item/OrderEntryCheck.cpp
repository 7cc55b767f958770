#include "item/OrderEntryCheck.h"

namespace kiboro {

std::optional<OrderEntryRefusal> CheckOrderEntry(const OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now) {
    if (orderTime < now + kMinLeadSeconds) return OrderEntryRefusal::TooEarly;
    if (orders.FindClash(orderTime, changeIndex) >= 0) return OrderEntryRefusal::TooClose;
    if (quantity < kMinOrderCnt || quantity > kMaxOrderCnt) return OrderEntryRefusal::QuantityOutOfRange;
    return std::nullopt;
}

}  // namespace kiboro
