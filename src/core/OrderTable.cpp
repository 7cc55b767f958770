/*
 * Keeps scheduled orders packed at the front of a fixed array and searches them by time. No count
 * is stored: UsedCount derives it from the IDs, and adding, deleting and searching start from
 * that. Searches return the first match in table order, except FirstOrderTime, which compares the
 * times.
 */
#include "core/OrderTable.h"

#include <algorithm>

namespace kiboro::core {
namespace {

// Source and target must be different records, since the target is cleared before the source is
// read.
void CopyRecord(const OrderItem& source, OrderItem& target) {
    ClearRecord(target);
    MergeInto(source, target);
}

}  // namespace

int OrderTable::UsedCount() const {
    for (int i = kCapacity - 1; i >= 0; --i) {
        if (!Item(i).ID.empty()) return i + 1;
    }
    return 0;
}

void OrderTable::AddItem(const OrderItem& record) { CopyRecord(record, Item(UsedCount())); }

void OrderTable::ReplaceItem(int i, const OrderItem& record) {
    CopyRecord(record, Item(i));
    Item(i).Status.clear();
}

void OrderTable::DeleteItem(int i) {
    const int n = UsedCount();
    if (i < 0 || i >= n) return;
    // Runs upwards so that each record is copied down before its slot is overwritten: with n = 4
    // and i = 1, slot 2 goes to 1, then 3 to 2, and slot 3 is cleared.
    for (int j = i + 1; j < n; ++j) CopyRecord(Item(j), Item(j - 1));
    ClearRecord(Item(n - 1));
}

int OrderTable::FindDueItem(std::int64_t now) const {
    const int n = UsedCount();
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = Item(i);
        if (item.ID.empty()) break;
        if (item.Started != 0) continue;
        if (item.OrderTime >= now && item.OrderTime < now + kDueWindowSeconds) return i;
    }
    return -1;
}

std::optional<std::int64_t> OrderTable::FirstOrderTime(std::int64_t from, std::int64_t to) const {
    std::optional<std::int64_t> first;
    const int n = UsedCount();
    for (int i = 0; i < n && !Item(i).ID.empty(); ++i) {
        const OrderItem& item = Item(i);
        if (item.Started != 0 || item.OrderTime < from || item.OrderTime >= to) continue;
        if (!first || item.OrderTime < *first) first = item.OrderTime;
    }
    return first;
}

int OrderTable::FindClash(std::int64_t orderTime, int except) const {
    const int n = UsedCount();
    for (int i = 0; i < n && !Item(i).ID.empty(); ++i) {
        if (i == except) continue;
        const std::int64_t gap = Item(i).OrderTime - orderTime;
        if (gap > -kDueWindowSeconds && gap < kDueWindowSeconds) return i;
    }
    return -1;
}

void OrderTable::ReorderToRows(const std::vector<int>& rows) {
    const std::size_t n = std::min(rows.size(), Work_.size());
    // Goes through Work_, because rows such as {1, 0} would otherwise overwrite slot 0 before row
    // 1 reads it.
    for (std::size_t r = 0; r < n; ++r) CopyRecord(Item(rows[r]), Work_[r]);
    for (std::size_t r = 0; r < n; ++r) CopyRecord(Work_[r], Items_[r]);
}

}  // namespace kiboro::core
