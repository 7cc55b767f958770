#pragma once
// Which orders a check before the second looks at, and when the automatic check of each is due:
// about kAutoCheckLeadSeconds before its order second (at once for an order added later than
// that), once per order as it stands, and never close to an order window, which must not wait
// for a check or share the machine with one.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/OrderItem.h"
#include "core/OrderTable.h"

namespace kiboro::core {

inline constexpr std::int64_t kAutoCheckLeadSeconds = 600;
// No automatic check starts while an order's second is closer than this: its window opens
// kDueWindowSeconds before the second, and a check (a page load of some seconds) keeps clear of it.
inline constexpr std::int64_t kAutoCheckClearanceSeconds = OrderTable::kDueWindowSeconds + 60;

// 事前確認： the start of a status that an automatic check wrote (CP932).
inline constexpr std::string_view kStatusCheckPrefix = "\x8e\x96\x91\x4f\x8a\x6d\x94\x46\x81\x46";

// An order a check looks at: in use, not started (in this run, nor by its stored status) and its
// order second still to come.
bool AwaitsItsSecond(const OrderItem& order, std::int64_t now);

class AutoCheckPlan {
  public:
    // The slot whose automatic check is due at now, -1 when none: the first, in table order, that
    // awaits its second within kAutoCheckLeadSeconds, has not been checked as it stands, while no
    // order that awaits its second lies within kAutoCheckClearanceSeconds.
    int NextCheck(const OrderTable& table, std::int64_t now) const;
    // order has been checked (or its check given up) as it stands now; a change of its item,
    // address, time, quantity or choices makes it due again.
    void MarkChecked(const OrderItem& order);

    // What tells an order as it stands apart from another: item, address, time, quantity, choices.
    static std::string Key(const OrderItem& order);

  private:
    std::set<std::string> Checked_;
};

}  // namespace kiboro::core
