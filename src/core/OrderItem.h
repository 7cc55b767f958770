#pragma once
// One scheduled order and one option group of an item. All texts are CP932 bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiboro::core {

// One option group of an item's order form (a select, or a group of radio inputs).
struct ItemOption {
    std::string Type;   // "select", "radio", or "variant" (a variant selector of an app page)
    std::string Name;   // the control's name attribute; a variant: the selector's label
    std::string Value;  // the chosen choice's value; empty means no choice
    std::vector<std::string> ChoiceValues;  // every choice's value, in page order (not stored)
    std::vector<std::string> ChoiceTexts;   // the same choices' display texts (not stored)
};

inline constexpr std::string_view kVariantOptionType = "variant";
// An item option (項目選択肢) of an app page: Name is the option's label, Value the chosen value.
inline constexpr std::string_view kItemOptionType = "itemOption";

// One combination of variant values an app page offers (a hidden one is none).
struct ItemSku {
    std::string VariantId;
    std::vector<std::string> Values;  // the value labels, one per variant selector in selector order
    bool SoldOut = false;
};

// Which kind of item page an item was read from: the classic order form, or today's page that
// carries its data in a JSON island and draws its buy box by script.
enum class PageDesign { Classic, App };

// Whether the page lets the item be bought, as far as it says.
enum class ItemBuyable { Unknown, Yes, No };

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

    // The item page's design, stored ("Design=app", after the options) only for today's pages, so
    // that their order runs in the signed-in browser.
    PageDesign Design = PageDesign::Classic;
    // What an item page tells beyond the order's record; never stored. App pages: the variant
    // selectors are options of kVariantOptionType, first among the options, and Skus lists every
    // combination offered; an item without selectors has one combination of no values.
    std::vector<ItemSku> Skus;
    ItemBuyable Buyable = ItemBuyable::Unknown;
    std::string ItemNumber;  // the shop's own item number
    std::string SaleNotice;  // the page's words that the sale has not started yet; empty when none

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
// zero, options and combinations when the source has any, the design when App, the buyable state
// when known); Status, OrderCnt and Started always.
void MergeInto(const OrderItem& source, OrderItem& target);

}  // namespace kiboro::core
