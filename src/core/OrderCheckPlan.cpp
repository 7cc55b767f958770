/*
 * Scans the table for a waiting order to check and keeps the keys of those checked, so that an
 * edited order yields a new key and is picked again.
 */
#include "core/OrderCheckPlan.h"

#include "core/OrderScheduler.h"

namespace kiboro::core {

bool AwaitsItsSecond(const OrderItem& order, std::int64_t now) {
    return !order.ID.empty() && order.Started == 0 && order.Status != kStatusStarted && order.OrderTime > now;
}

int AutoCheckPlan::NextCheck(const OrderTable& table, std::int64_t now) const {
    int next = -1;
    for (int i = 0; i < table.UsedCount(); ++i) {
        const OrderItem& order = table.Item(i);
        if (!AwaitsItsSecond(order, now)) continue;
        // The loop runs on past a found candidate because a later slot may hold such a near order,
        // which rules out every check.
        if (order.OrderTime < now + kAutoCheckClearanceSeconds) return -1;
        if (next < 0 && order.OrderTime <= now + kAutoCheckLeadSeconds && !Checked_.contains(Key(order)))
            next = i;
    }
    return next;
}

void AutoCheckPlan::MarkChecked(const OrderItem& order) { Checked_.insert(Key(order)); }

std::string AutoCheckPlan::Key(const OrderItem& order) {
    // The line breaks keep neighbouring numbers apart: time 100 with quantity 12 must differ from
    // time 1001 with quantity 2.
    std::string key = order.ID + '\n' + order.URL + '\n' + std::to_string(order.OrderTime) + '\n' +
                      std::to_string(order.OrderCnt);
    for (const ItemOption& option : order.UsedOptions()) key += '\n' + option.Name + '=' + option.Value;
    return key + '\n' + order.VariantId;
}

}  // namespace kiboro::core
