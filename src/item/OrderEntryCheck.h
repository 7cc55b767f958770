#pragma once
// The checks of the add-and-change dialog's OK on the order it composed, kept apart from the dialog
// so that they run without a window (the command line's add uses the same rules and sentences).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/OrderItem.h"
#include "core/OrderTable.h"

namespace kiboro {

// An order time must lie at least this many seconds after the present moment.
inline constexpr std::int64_t kMinLeadSeconds = 10;

// What OK refuses, in the order in which it checks: at most one refusal is told per press.
enum class OrderEntryRefusal {
    TooEarly,            // the order time is less than kMinLeadSeconds ahead of now
    TooClose,            // another order lies less than the table's due window away (OrderTable::FindClash)
    QuantityOutOfRange,  // outside kMinOrderCnt to kMaxOrderCnt
    // The variant choice (CheckVariantChoice), after those three:
    TooManyChoices,  // an app item has more variant selectors and options than an order stores
    VariantMissing,  // a variant selector has no value chosen
    NoSuchVariant,   // the chosen values make no combination the page offers
    VariantSoldOut,  // the chosen combination is sold out
};

// The first refusal of an order at orderTime for quantity among orders, where changeIndex is the slot
// of the order being changed (never compared with itself) or -1 for a new one; none when OK may
// close the dialog.
std::optional<OrderEntryRefusal> CheckOrderEntry(const core::OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now);

// The combination of read (the item as read from its page) that order's variant options choose: for
// each of read's variant selectors, order's variant option of the same name (the selector's label)
// and its value. nullptr when a value is missing, order names a selector read does not have, or read
// offers no such combination.
const core::ItemSku* FindChosenSku(const core::OrderItem& read, const core::OrderItem& order);

// The first refusal of order's variant choice against read; none when it may be ordered. A classic
// item has no variants: an order that names one there has no such combination.
std::optional<OrderEntryRefusal> CheckVariantChoice(const core::OrderItem& read,
                                                    const core::OrderItem& order);

// How a value of one variant selector stands with the values chosen in the others, for offering it:
// offered when it makes at least one combination of read with them, sold out when every such
// combination is. chosen holds one entry per variant selector of read, in their order (the order of
// each combination's Values); an empty entry is a selector not chosen yet, and the entry of selector
// itself is not looked at.
struct VariantValueState {
    bool offered = false;
    bool soldOut = false;
};
VariantValueState StateOfVariantValue(const core::OrderItem& read, const std::vector<std::string>& chosen,
                                      std::size_t selector, const std::string& value);

// The sentence told for a refusal of order, read from its page as read (CP932); VariantMissing names
// the first selector of read that order chose no value for.
std::string DescribeOrderEntryRefusal(OrderEntryRefusal refusal, const core::OrderItem& read,
                                      const core::OrderItem& order);

}  // namespace kiboro
