#include "item/OrderEntryCheck.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace kiboro {

using core::ItemOption;
using core::OrderItem;

namespace {

bool IsVariant(const ItemOption& option) { return option.Type == core::kVariantOptionType; }

// The value order chose for the selector labelled name; nullptr when it names none.
const std::string* ChosenValue(const OrderItem& order, const std::string& name) {
    for (const ItemOption& option : order.UsedOptions())
        if (IsVariant(option) && option.Name == name) return &option.Value;
    return nullptr;
}

bool NamesOnlySelectorsOf(const OrderItem& order, const OrderItem& read) {
    const std::span<const ItemOption> selectors = read.UsedOptions();
    return std::all_of(order.UsedOptions().begin(), order.UsedOptions().end(), [&](const ItemOption& option) {
        return !IsVariant(option) ||
               std::any_of(selectors.begin(), selectors.end(),
                           [&](const ItemOption& s) { return IsVariant(s) && s.Name == option.Name; });
    });
}

// The values order chose for read's selectors, in their order; nothing when one is missing.
std::optional<std::vector<std::string>> ChosenValues(const OrderItem& read, const OrderItem& order) {
    std::vector<std::string> values;
    for (const ItemOption& selector : read.UsedOptions()) {
        if (!IsVariant(selector)) continue;
        const std::string* value = ChosenValue(order, selector.Name);
        if (value == nullptr || value->empty()) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// The sentences, in CP932.
constexpr std::string_view kTooEarlyText =
    "\x93\xae\x8d\xec\x93\xfa\x8e\x9e\x82\xcd\x8c\xbb\x8d\xdd\x82\xe6\x82\xe8"
    "10\x95\x62\x88\xc8\x8f\xe3\x8c\xe3\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// 動作日時は現在より10秒以上後にしてください。
constexpr std::string_view kTooCloseText =
    "\x82\xb7\x82\xc5\x82\xc9\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x93\xae\x8d\xec\x93"
    "\xfa\x8e\x9e\x82\xa9\x82\xe7"
    "30\x95\x62\x88\xc8\x8f\xe3\x8a\xd4\x82\xf0\x8a\x4a\x82\xaf\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "\x42";
// すでに登録されている動作日時から30秒以上間を開けてください。
constexpr std::string_view kQuantityText =
    "\x8c\xc2\x90\x94\x82\xcd"
    "1\x81\x60"
    "99\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// 個数は1～99にしてください。
static_assert(core::kStoredOptions == 4, "the sentence below names the count");
constexpr std::string_view kTooManyChoicesText =
    "\x91\x49\x91\xf0\x82\xb7\x82\xe9\x8d\x80\x96\xda\x82\xaa"
    "4\x82\xc2\x82\xf0\x92\xb4\x82\xa6\x82\xe9\x8f\xa4\x95\x69\x82\xcd\x93\x6f\x98\x5e\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\x81\x42";
// 選択する項目が4つを超える商品は登録できません。
constexpr std::string_view kOpenQuote = "\x81\x75";  // 「
constexpr std::string_view kChooseText =
    "\x81\x76\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// 」を選択してください。
constexpr std::string_view kNoSuchVariantText =
    "\x91\x49\x91\xf0\x82\xb5\x82\xbd\x91\x67\x82\xdd\x8d\x87\x82\xed\x82\xb9\x82\xcc\x8f\xa4\x95\x69\x82"
    "\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 選択した組み合わせの商品はありません。
constexpr std::string_view kSoldOutText =
    "\x91\x49\x91\xf0\x82\xb5\x82\xbd\x91\x67\x82\xdd\x8d\x87\x82\xed\x82\xb9\x82\xcd\x94\x84\x82\xe8\x90"
    "\xd8\x82\xea\x82\xc5\x82\xb7\x81\x42";
// 選択した組み合わせは売り切れです。

}  // namespace

std::optional<OrderEntryRefusal> CheckOrderEntry(const core::OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now) {
    if (orderTime < now + kMinLeadSeconds) return OrderEntryRefusal::TooEarly;
    if (orders.FindClash(orderTime, changeIndex) >= 0) return OrderEntryRefusal::TooClose;
    if (quantity < core::kMinOrderCnt || quantity > core::kMaxOrderCnt)
        return OrderEntryRefusal::QuantityOutOfRange;
    return std::nullopt;
}

const core::ItemSku* FindChosenSku(const OrderItem& read, const OrderItem& order) {
    if (!NamesOnlySelectorsOf(order, read)) return nullptr;
    const std::optional<std::vector<std::string>> values = ChosenValues(read, order);
    if (!values) return nullptr;
    for (const core::ItemSku& sku : read.Skus)
        if (sku.Values == *values) return &sku;
    return nullptr;
}

std::optional<OrderEntryRefusal> CheckVariantChoice(const OrderItem& read, const OrderItem& order) {
    if (read.Design != core::PageDesign::App) {
        const std::span<const ItemOption> options = order.UsedOptions();
        if (std::any_of(options.begin(), options.end(), IsVariant)) return OrderEntryRefusal::NoSuchVariant;
        return std::nullopt;
    }
    // Every selector's value must reach the settings file, or the order could not find its choice.
    if (read.UsedOptions().size() > static_cast<std::size_t>(core::kStoredOptions))
        return OrderEntryRefusal::TooManyChoices;
    if (!ChosenValues(read, order)) return OrderEntryRefusal::VariantMissing;
    const core::ItemSku* sku = FindChosenSku(read, order);
    if (sku == nullptr) return OrderEntryRefusal::NoSuchVariant;
    if (sku->SoldOut) return OrderEntryRefusal::VariantSoldOut;
    return std::nullopt;
}

VariantValueState StateOfVariantValue(const OrderItem& read, const std::vector<std::string>& chosen,
                                      std::size_t selector, const std::string& value) {
    VariantValueState state{false, true};
    for (const core::ItemSku& sku : read.Skus) {
        if (selector >= sku.Values.size() || sku.Values[selector] != value) continue;
        bool fits = true;
        for (std::size_t j = 0; j < chosen.size() && j < sku.Values.size(); ++j)
            fits = fits && (j == selector || chosen[j].empty() || sku.Values[j] == chosen[j]);
        if (!fits) continue;
        state.offered = true;
        state.soldOut = state.soldOut && sku.SoldOut;
    }
    state.soldOut = state.offered && state.soldOut;
    return state;
}

std::string DescribeOrderEntryRefusal(OrderEntryRefusal refusal, const OrderItem& read,
                                      const OrderItem& order) {
    switch (refusal) {
        case OrderEntryRefusal::TooEarly:
            return std::string(kTooEarlyText);
        case OrderEntryRefusal::TooClose:
            return std::string(kTooCloseText);
        case OrderEntryRefusal::QuantityOutOfRange:
            return std::string(kQuantityText);
        case OrderEntryRefusal::TooManyChoices:
            return std::string(kTooManyChoicesText);
        case OrderEntryRefusal::VariantMissing:
            for (const ItemOption& selector : read.UsedOptions()) {
                const std::string* value = IsVariant(selector) ? ChosenValue(order, selector.Name) : nullptr;
                if (IsVariant(selector) && (value == nullptr || value->empty()))
                    return std::string(kOpenQuote) + selector.Name + std::string(kChooseText);
            }
            return std::string(kNoSuchVariantText);
        case OrderEntryRefusal::NoSuchVariant:
            return std::string(kNoSuchVariantText);
        case OrderEntryRefusal::VariantSoldOut:
            return std::string(kSoldOutText);
    }
    return {};
}

}  // namespace kiboro
