#pragma once
// The 100 slots of scheduled orders. Slots in use always form an unbroken run from slot 0.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/OrderItem.h"

namespace kiboro::core {

class OrderTable {
  public:
    static constexpr int kCapacity = 100;
    // An order falls due this many seconds before its OrderTime, and the add-and-change dialog keeps
    // every two OrderTimes at least this far apart: so at most one order is due at a time.
    static constexpr std::int64_t kDueWindowSeconds = 30;

    int UsedCount() const;
    OrderItem& Item(int i) { return Items_[static_cast<std::size_t>(i)]; }
    const OrderItem& Item(int i) const { return Items_[static_cast<std::size_t>(i)]; }

    // Precondition: UsedCount() < kCapacity (the caller checks it).
    void AddItem(const OrderItem& record);
    // Replaces slot i and empties its Status.
    void ReplaceItem(int i, const OrderItem& record);
    void DeleteItem(int i);
    // The first slot, in table order, not started and with OrderTime in [now, now + kDueWindowSeconds);
    // -1 when none.
    int FindDueItem(std::int64_t now) const;
    // The earliest OrderTime in [from, to) of the slots not started; std::nullopt when none.
    std::optional<std::int64_t> FirstOrderTime(std::int64_t from, std::int64_t to) const;
    // The first slot in use, other than except, whose OrderTime lies less than kDueWindowSeconds
    // before or after orderTime, whatever its Status; -1 when none.
    int FindClash(std::int64_t orderTime, int except) const;
    // rows[r] is the slot that list row r shows; afterwards slot r holds that record.
    void ReorderToRows(const std::vector<int>& rows);

  private:
    std::array<OrderItem, kCapacity> Items_;
    std::array<OrderItem, kCapacity> Work_;
};

}  // namespace kiboro::core
