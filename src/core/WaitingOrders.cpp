/*
 * Scans the slots in use and stops at the first unstarted order whose second is not before now.
 */
#include "core/WaitingOrders.h"

namespace kiboro::core {

bool HasWaitingOrder(const OrderTable& table, std::int64_t now) {
    const int n = table.UsedCount();
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = table.Item(i);
        if (item.Started == 0 && item.OrderTime >= now) return true;
    }
    return false;
}

}  // namespace kiboro::core
