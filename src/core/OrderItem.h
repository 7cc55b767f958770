#pragma once
// One scheduled order and one option group of an item. All texts are CP932 bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kiboro {

// One option group of an item's order form (a select, or a group of radio inputs).
struct ItemOption {
    std::string Type;                       // "select" or "radio"
    std::string Name;                       // the control's name attribute
    std::string Value;                      // the chosen choice's value; empty means no choice
    std::vector<std::string> ChoiceValues;  // every choice's value, in page order (not stored)
    std::vector<std::string> ChoiceTexts;   // the same choices' display texts (not stored)
};

inline constexpr int kMaxOptions = 10;
// The quantities an order may have.
inline constexpr std::int32_t kMinOrderCnt = 1;
inline constexpr std::int32_t kMaxOrderCnt = 99;
// Orders keep and the settings file stores a chosen value for at most this many options.
inline constexpr int kStoredOptions = 4;

struct OrderItem {
    std::string ID;  // item code; a slot is in use exactly when this is not empty
    std::string URL;
    std::string Name;
    std::string ShopURL;
    std::string ShopName;
    std::int64_t SaleStart = 0;  // seconds since 1970 UTC; 0 when none
    std::string Price;
    std::int64_t OrderTime = 0;  // seconds since 1970 UTC
    std::int32_t Started = 0;    // 1 once the scheduler opened the order window, or found that a run
                                 // before kiboro ended was interrupted; never stored
    std::string Status;
    std::int32_t OrderCnt = 0;
    std::array<ItemOption, kMaxOptions> Options;
    std::int32_t OptionCount = 0;

    // The option slots in use: the first OptionCount, and never more than there are, whatever a
    // damaged record says.
    std::span<const ItemOption> UsedOptions() const {
        return std::span(Options).first(static_cast<std::size_t>(std::clamp(OptionCount, 0, kMaxOptions)));
    }
    std::span<ItemOption> UsedOptions() {
        return std::span(Options).first(std::as_const(*this).UsedOptions().size());
    }
};

// Empties texts and numbers; the option slots keep their contents, OptionCount alone says which count.
void ClearRecord(OrderItem& record);

// Copies what carries information from source over target (texts when not empty, times when not
// zero, options when the source has any); Status, OrderCnt and Started always.
void MergeInto(const OrderItem& source, OrderItem& target);

}  // namespace kiboro
