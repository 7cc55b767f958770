#pragma once
// The checks of the add-and-change dialog's OK on the order it composed, kept apart from the dialog
// so that they run without a window (the command line's add uses the same rules and sentences).

#include <cstdint>
#include <optional>
#include <span>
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
    // The choices of an app item (CheckItemChoices), after those three:
    TooManyChoices,  // an app item has more variant selectors and item options than an order stores
    FreeTextOption,  // a required item option is free text, which kiboro cannot fill
    VariantMissing,  // a variant selector has no value chosen
    NoSuchVariant,   // the chosen values make no combination the page offers
    VariantSoldOut,  // the chosen combination is sold out
    OptionMissing,   // a required item option has no value chosen
};

// The first refusal of an order at orderTime for quantity among orders, where changeIndex is the slot
// of the order being changed (never compared with itself) or -1 for a new one; none when OK may
// close the dialog.
std::optional<OrderEntryRefusal> CheckOrderEntry(const core::OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now);

// The combination of read (the item as read from its page) that order chose: the one its VariantId
// names. An order without one (stored before the id was kept) chose by its variant options: for each
// of read's variant selectors, order's variant option of the same name (the selector's label) and
// its value. nullptr when read offers no combination by that id, or, by the options, when a value is
// missing, order names a selector read does not have, a value is alike in CP932 to another value of
// its selector (so the labels cannot tell which was meant), or read offers no such combination.
const core::ItemSku* FindChosenSku(const core::OrderItem& read, const core::OrderItem& order);

// The combination of read that chosen names: for each variant selector of read, in their order, the
// index of its chosen value among the selector's choices. The values are compared by their labels
// as the page's data writes them (UTF-8, whole), so that labels alike in CP932 stay apart. nullptr
// when chosen does not name one value of each selector or read offers no such combination.
const core::ItemSku* FindSkuOfChoices(const core::OrderItem& read, std::span<const std::size_t> chosen);

// The first refusal of order's choices against read; none when it may be ordered: the variants
// (the combination FindChosenSku finds, offered and not sold out), then the item options (each
// required one chosen; one that is free text cannot be, and is refused first of all). A classic
// item has no variants: an order that names one there has no such combination.
std::optional<OrderEntryRefusal> CheckItemChoices(const core::OrderItem& read, const core::OrderItem& order);

// How a value of one variant selector stands with the values chosen in the others, for offering it:
// offered when it makes at least one combination of read with them, sold out when every such
// combination is. chosen holds one entry per variant selector of read, in their order (the order of
// each combination's values); an empty entry is a selector not chosen yet, and the entry of selector
// itself is not looked at. labels says which of each combination's labels chosen and value are
// compared with: as an order stores them (CP932), or whole (UTF-8), which keeps values apart that
// CP932 makes alike.
struct VariantValueState {
    bool offered = false;
    bool soldOut = false;
};
VariantValueState StateOfVariantValue(
    const core::OrderItem& read, const std::vector<std::string>& chosen, std::size_t selector,
    const std::string& value, std::vector<std::string> core::ItemSku::*labels = &core::ItemSku::Values);

// The sentence told for a refusal of order, read from its page as read (CP932); VariantMissing names
// the first selector of read that order chose no value for, OptionMissing the first required item
// option, FreeTextOption the first required free-text option of read.
std::string DescribeOrderEntryRefusal(OrderEntryRefusal refusal, const core::OrderItem& read,
                                      const core::OrderItem& order);

}  // namespace kiboro
