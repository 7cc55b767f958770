#pragma once
// The checks of the add-and-change dialog's OK on the order it composed, kept apart from the dialog
// so that they run without a window.

#include <cstdint>
#include <optional>

#include "core/OrderTable.h"

namespace kiboro {

// An order time must lie at least this many seconds after the present moment.
inline constexpr std::int64_t kMinLeadSeconds = 10;

// What OK refuses, in the order in which it checks: at most one refusal is told per press.
enum class OrderEntryRefusal {
    TooEarly,            // the order time is less than kMinLeadSeconds ahead of now
    TooClose,            // another order lies less than the table's due window away (OrderTable::FindClash)
    QuantityOutOfRange,  // outside kMinOrderCnt to kMaxOrderCnt
};

// The first refusal of an order at orderTime for quantity among orders, where changeIndex is the slot
// of the order being changed (never compared with itself) or -1 for a new one; none when OK may
// close the dialog.
std::optional<OrderEntryRefusal> CheckOrderEntry(const OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now);

}  // namespace kiboro
