/*
 * Decides whether a composed order may be stored and words the reason when it may not.
 * CheckOrderEntry judges time, spacing and quantity without looking at the item, while
 * CheckItemChoices compares the order's choices with the item as read from its page. Both stop at
 * the first refusal, so the order of the tests decides which sentence the user sees.
 * DescribeOrderEntryRefusal searches again for the option to name, so it needs the same read and
 * order that were checked.
 */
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
bool IsItemOption(const ItemOption& option) { return option.Type == core::kItemOptionType; }
bool IsRequiredOption(const ItemOption& option) { return IsItemOption(option) && option.Required; }

// The value order chose for read's option of (its option of the same kind and name); nullptr when it
// names none.
const std::string* ChosenValue(const OrderItem& order, const ItemOption& of) {
    // The kind is compared as well as the name, so a variant selector and an item option that
    // share a label are not mixed up. The pointer returned leads into order and lasts no longer
    // than its options do.
    for (const ItemOption& option : order.UsedOptions())
        if (option.Type == of.Type && option.Name == of.Name) return &option.Value;
    return nullptr;
}

// The first option of read that is meant and that order chose no value for; nullptr when none.
const ItemOption* FirstUnchosen(const OrderItem& read, const OrderItem& order,
                                bool (*meant)(const ItemOption&)) {
    for (const ItemOption& option : read.UsedOptions()) {
        if (!meant(option)) continue;
        const std::string* value = ChosenValue(order, option);
        // An option the order does not have and one it has with an empty value are both unchosen.
        if (value == nullptr || value->empty()) return &option;
    }
    return nullptr;
}

const ItemOption* FirstRequiredFreeText(const OrderItem& read) {
    const std::span<const ItemOption> options = read.UsedOptions();
    const auto found = std::ranges::find_if(
        options, [](const ItemOption& option) { return IsRequiredOption(option) && option.FreeText; });
    return found == options.end() ? nullptr : &*found;
}

// Guards against a page that has dropped a selector since the order was made: an order for a
// colour and a size would otherwise match by colour alone once the page has no sizes, and buy
// something that was not chosen.
bool NamesOnlySelectorsOf(const OrderItem& order, const OrderItem& read) {
    const std::span<const ItemOption> selectors = read.UsedOptions();
    return std::all_of(order.UsedOptions().begin(), order.UsedOptions().end(), [&](const ItemOption& option) {
        return !IsVariant(option) ||
               std::any_of(selectors.begin(), selectors.end(),
                           [&](const ItemOption& s) { return IsVariant(s) && s.Name == option.Name; });
    });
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
// The literal is split before the digit because a hex escape takes in all hex digits that follow
// it: \xaa written directly before 4 would be read as the single escape \xaa4. The sentences above
// are split around their numbers for the same reason.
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
constexpr std::string_view kFreeTextText =
    "\x81\x76\x82\xcd\x8e\xa9\x97\x52\x93\xfc\x97\xcd\x82\xcc\x8d\x80\x96\xda\x82\xc5\x81\x41"
    "kiboro"
    "\x82\xc5\x82\xcd\x93\xfc\x97\xcd\x82\xc5\x82\xab\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x82\xb1"
    "\x82\xcc\x8f\xa4\x95\x69\x82\xcd\x93\x6f\x98\x5e\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 」は自由入力の項目で、kiboroでは入力できないため、この商品は登録できません。

// 「<name>」を選択してください。, or for no option the sentence for a combination not offered.
std::string ChooseSentence(const ItemOption* option) {
    if (option == nullptr) return std::string(kNoSuchVariantText);
    return std::string(kOpenQuote) + option->Name + std::string(kChooseText);
}

}  // namespace

std::optional<OrderEntryRefusal> CheckOrderEntry(const core::OrderTable& orders, int changeIndex,
                                                 std::int64_t orderTime, std::int32_t quantity,
                                                 std::int64_t now) {
    // The limit itself is allowed: with now at 1000, an order time of 1009 is refused and 1010
    // passes.
    if (orderTime < now + kMinLeadSeconds) return OrderEntryRefusal::TooEarly;
    // The result is a slot number, so 0 is a clash too and only a negative result means none.
    if (orders.FindClash(orderTime, changeIndex) >= 0) return OrderEntryRefusal::TooClose;
    if (quantity < core::kMinOrderCnt || quantity > core::kMaxOrderCnt)
        return OrderEntryRefusal::QuantityOutOfRange;
    return std::nullopt;
}

const core::ItemSku* FindChosenSku(const OrderItem& read, const OrderItem& order) {
    // An id decides alone. When the page no longer has it, the labels are not tried instead, since
    // they could lead to a different combination.
    if (!order.VariantId.empty()) return core::FindSku(read, order.VariantId);
    if (!NamesOnlySelectorsOf(order, read)) return nullptr;
    std::vector<std::string> values;
    for (const ItemOption& selector : read.UsedOptions()) {
        if (!IsVariant(selector)) continue;
        const std::string* value = ChosenValue(order, selector);
        // Two choices of a selector can become the same text in CP932, as 「ネイビー❤」 and 「ネイビー♡」 may;
        // the stored value then fits both, and giving up is better than picking the first.
        if (value == nullptr || value->empty() || std::ranges::count(selector.ChoiceValues, *value) > 1)
            return nullptr;
        values.push_back(*value);
    }
    // The whole lists are compared, so the values must stand in the selectors' order and be equal
    // in number. For an item without selectors the empty list matches a combination that has no
    // values.
    const auto sku = std::ranges::find(read.Skus, values, &core::ItemSku::Values);
    return sku == read.Skus.end() ? nullptr : &*sku;
}

const core::ItemSku* FindSkuOfChoices(const OrderItem& read, std::span<const std::size_t> chosen) {
    std::vector<std::string> labels;
    for (const ItemOption& selector : read.UsedOptions()) {
        if (!IsVariant(selector)) continue;
        // Counts the variant selectors passed so far, so item options lying between them do not
        // shift the index into chosen.
        const std::size_t k = labels.size();
        if (k >= chosen.size() || chosen[k] >= selector.ChoiceTextsUtf8.size()) return nullptr;
        labels.push_back(selector.ChoiceTextsUtf8[chosen[k]]);
    }
    // Refuses surplus entries in chosen; too few were already refused in the loop.
    if (labels.size() != chosen.size()) return nullptr;
    const auto sku = std::ranges::find(read.Skus, labels, &core::ItemSku::ValuesUtf8);
    return sku == read.Skus.end() ? nullptr : &*sku;
}

std::optional<OrderEntryRefusal> CheckItemChoices(const OrderItem& read, const OrderItem& order) {
    if (read.Design != core::PageDesign::App) {
        const std::span<const ItemOption> options = order.UsedOptions();
        // A variant in the order while the page is classic means the choices were made on another
        // form of the page, and nothing here can honour them.
        if (std::any_of(options.begin(), options.end(), IsVariant)) return OrderEntryRefusal::NoSuchVariant;
        return std::nullopt;
    }
    // Every choice must reach the settings file, or the order could not make it again.
    if (read.UsedOptions().size() > static_cast<std::size_t>(core::kStoredOptions))
        return OrderEntryRefusal::TooManyChoices;
    // Comes before the tests of chosen values because no choice the user could make would cure it.
    if (FirstRequiredFreeText(read) != nullptr) return OrderEntryRefusal::FreeTextOption;
    // An order with the combination's id names it whole; one without names a value per selector.
    if (order.VariantId.empty() && FirstUnchosen(read, order, IsVariant) != nullptr)
        return OrderEntryRefusal::VariantMissing;
    // A missing value was refused just above, with the selector's name, so a null result here
    // means that the id or the values lead to no single combination.
    const core::ItemSku* sku = FindChosenSku(read, order);
    if (sku == nullptr) return OrderEntryRefusal::NoSuchVariant;
    if (sku->SoldOut) return OrderEntryRefusal::VariantSoldOut;
    // Options that are not required may stay empty without a refusal.
    if (FirstUnchosen(read, order, IsRequiredOption) != nullptr) return OrderEntryRefusal::OptionMissing;
    return std::nullopt;
}

VariantValueState StateOfVariantValue(const OrderItem& read, const std::vector<std::string>& chosen,
                                      std::size_t selector, const std::string& value,
                                      std::vector<std::string> core::ItemSku::*labels) {
    // soldOut starts true so that it can be narrowed by each fitting combination: one that is
    // still available turns it false for good.
    VariantValueState state{false, true};
    for (const core::ItemSku& sku : read.Skus) {
        const std::vector<std::string>& values = sku.*labels;
        if (selector >= values.size() || values[selector] != value) continue;
        bool fits = true;
        // The selector being asked about is skipped, so its present choice does not hide its other
        // values. Take Red/S sold out and Red/M available, with chosen holding Red and an empty
        // size: for selector 1, S comes out offered and sold out, M offered and not sold out, and
        // L not offered.
        for (std::size_t j = 0; j < chosen.size() && j < values.size(); ++j)
            fits = fits && (j == selector || chosen[j].empty() || values[j] == chosen[j]);
        if (!fits) continue;
        state.offered = true;
        state.soldOut = state.soldOut && sku.SoldOut;
    }
    // Without this a value that fits no combination would keep the initial true and be reported as
    // sold out, though it is not offered at all.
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
        case OrderEntryRefusal::FreeTextOption: {
            // Null when read has no such option, that is, when the refusal did not come from this
            // item; the sentence then has an empty name.
            const ItemOption* option = FirstRequiredFreeText(read);
            return std::string(kOpenQuote) + (option != nullptr ? option->Name : std::string()) +
                   std::string(kFreeTextText);
        }
        case OrderEntryRefusal::VariantMissing:
            return ChooseSentence(FirstUnchosen(read, order, IsVariant));
        case OrderEntryRefusal::OptionMissing:
            return ChooseSentence(FirstUnchosen(read, order, IsRequiredOption));
        case OrderEntryRefusal::NoSuchVariant:
            return std::string(kNoSuchVariantText);
        case OrderEntryRefusal::VariantSoldOut:
            return std::string(kSoldOutText);
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return {};
}

}  // namespace kiboro
