/*
 * Turns the JSON that an item page carries into an order record, and formats its price text.
 * ReadItemIsland parses the JSON, finds the item object and reads the selectors first, because the
 * combinations refer to selector values by position and are checked against them. Keys stay in
 * UTF-8 for matching, while names and labels are also converted to CP932 for the record. An
 * unreadable selector ends the whole read, whereas an unusable combination or item option is just
 * left out. Prices found in the kept combinations stand in when the item's own price range cannot
 * be used.
 */
#include "item/ItemIsland.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "item/AppPageAnchors.h"
#include "item/ItemText.h"
#include "text/Cp932.h"
#include "text/JsonReader.h"

namespace kiboro {

using core::ItemBuyable;

namespace {

namespace anchors = app_page::island;

// The value at a dotted path of keys below value; nullptr when a key is missing or a step is no object.
const JsonValue* At(const JsonValue* value, std::string_view path) {
    // Takes one key per round: "shop.shopName" looks up "shop", then "shopName" in the result. The
    // break on the last key must come before remove_prefix, because npos + 1 wraps to 0 and the
    // same key would be looked up again.
    while (value != nullptr) {
        const std::size_t dot = path.find('.');
        value = value->Find(path.substr(0, dot));
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return value;
}

// Testing for null here lets callers pass the result of At straight in.
bool IsKind(const JsonValue* value, JsonValue::Kind kind) { return value != nullptr && value->kind == kind; }

// A text of the page as its data writes it (UTF-8); empty when the value is missing or no string.
std::string Utf8At(const JsonValue& object, std::string_view path) {
    const JsonValue* value = At(&object, path);
    return IsKind(value, JsonValue::Kind::String) ? value->text : std::string();
}

// The same in CP932.
std::string TextAt(const JsonValue& object, std::string_view path) {
    return Utf8ToCp932(Utf8At(object, path));
}

// Refuses an empty text as well as signs, decimal points and exponents, so "-5", "9.0" and "1e3"
// all fail.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A key the page writes as a number or a string (item codes, variant ids and values): its text as
// the data writes it (UTF-8); nothing for any other kind.
std::optional<std::string> KeyText(const JsonValue* value) {
    // The number 12 and the string "12" both give "12", so ids still match when two lists write
    // them differently.
    if (IsKind(value, JsonValue::Kind::String) || IsKind(value, JsonValue::Kind::Number)) return value->text;
    return std::nullopt;
}

// A price in whole yen; nothing when missing, negative, fractional or too long to be one.
std::optional<std::int64_t> YenAt(const JsonValue& object, std::string_view path) {
    const JsonValue* value = At(&object, path);
    // Fifteen digits fit easily in 64 bits, so with the digit test before it stoll cannot throw
    // here.
    if (!IsKind(value, JsonValue::Kind::Number) || !AllDigits(value->text) || value->text.size() > 15)
        return std::nullopt;
    return std::stoll(value->text);
}

std::string GroupedDigits(std::int64_t yen) {
    const std::string digits = std::to_string(yen);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 12800 has five, so the comma falls before index 2,
        // where three remain, giving 12,800.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A selector's keys and labelsUtf8 run in parallel: the same index in both means the same value,
// and ReadCombinations relies on that to turn a key into its label.
struct Selector {
    std::string label;
    std::vector<std::string> keys;        // the values as the combinations name them
    std::vector<std::string> labelsUtf8;  // what the page shows for them, whole
};

// Every selector, or nothing when one cannot be read: the combinations name values by position.
std::optional<std::vector<Selector>> ReadSelectors(const JsonValue& item) {
    std::vector<Selector> selectors;
    const JsonValue* list = At(&item, anchors::kSelectorsPath);
    // A missing or null list means an item without variants and gives an empty result, which is a
    // success; a list of another kind fails the read.
    if (list == nullptr || list->kind == JsonValue::Kind::Null) return selectors;
    if (list->kind != JsonValue::Kind::Array) return std::nullopt;
    for (const JsonValue& entry : list->items) {
        const JsonValue* values = At(&entry, anchors::kSelectorValuesPath);
        if (!IsKind(values, JsonValue::Kind::Array)) return std::nullopt;
        Selector selector;
        selector.label = TextAt(entry, anchors::kSelectorLabelPath);
        for (const JsonValue& value : values->items) {
            const std::optional<std::string> key = KeyText(At(&value, anchors::kValueKeyPath));
            if (!key) return std::nullopt;
            const std::string label = Utf8At(value, anchors::kValueLabelPath);
            // A value without a label shows its key, which keeps labelsUtf8 as long as keys.
            selector.labelsUtf8.push_back(label.empty() ? *key : label);
            selector.keys.push_back(*key);
        }
        selectors.push_back(std::move(selector));
    }
    return selectors;
}

// The variants the stock list calls sold out.
std::vector<std::string> SoldOutVariants(const JsonValue& item) {
    std::vector<std::string> soldOut;
    const JsonValue* stock = At(&item, anchors::kStockPath);
    if (!IsKind(stock, JsonValue::Kind::Array)) return soldOut;
    for (const JsonValue& entry : stock->items) {
        const JsonValue* condition = At(&entry, anchors::kStockConditionPath);
        const std::optional<std::string> variant = KeyText(At(&entry, anchors::kStockVariantIdPath));
        // An entry with an unreadable id or another condition is passed over, so its variant
        // counts as not sold out.
        if (variant && IsKind(condition, JsonValue::Kind::String) &&
            condition->text == anchors::kStockSoldOut)
            soldOut.push_back(*variant);
    }
    return soldOut;
}

// The combinations that can be used, with the lowest and highest of their readable prices; both
// bounds are set together or both stay empty.
struct Combinations {
    std::vector<core::ItemSku> skus;
    std::optional<std::int64_t> minPrice;
    std::optional<std::int64_t> maxPrice;
};

Combinations ReadCombinations(const JsonValue& item, const std::vector<Selector>& selectors) {
    Combinations out;
    const JsonValue* list = At(&item, anchors::kSkusPath);
    if (!IsKind(list, JsonValue::Kind::Array)) return out;
    const std::vector<std::string> soldOut = SoldOutVariants(item);
    for (const JsonValue& entry : list->items) {
        const JsonValue* hidden = At(&entry, anchors::kSkuHiddenPath);
        // Skipped before its price is read, so a hidden combination cannot widen the price range.
        if (IsKind(hidden, JsonValue::Kind::Bool) && hidden->boolean) continue;
        const std::optional<std::string> variant = KeyText(At(&entry, anchors::kSkuVariantIdPath));
        const JsonValue* values = At(&entry, anchors::kSkuSelectorValuesPath);
        const std::size_t count = IsKind(values, JsonValue::Kind::Array) ? values->items.size() : 0;
        // For an item without selectors a missing or empty value list counts 0 and matches, so its
        // plain entry is kept.
        if (!variant || variant->empty() || count != selectors.size()) continue;
        core::ItemSku sku;
        sku.VariantId = *variant;
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<std::string> key = KeyText(&values->items[i]);
            const std::vector<std::string>& keys = selectors[i].keys;
            const auto found = key ? std::find(keys.begin(), keys.end(), *key) : keys.end();
            // Stopping here leaves Values shorter than count, and the size test after the loop
            // then drops the combination.
            if (found == keys.end()) break;
            // With keys {"r", "b"} and labels {"Red", "Blue"}, the key "b" is found at index 1 and
            // gives "Blue".
            sku.ValuesUtf8.push_back(selectors[i].labelsUtf8[static_cast<std::size_t>(found - keys.begin())]);
            sku.Values.push_back(Utf8ToCp932(sku.ValuesUtf8.back()));
        }
        if (sku.Values.size() != count) continue;
        sku.SoldOut = std::find(soldOut.begin(), soldOut.end(), sku.VariantId) != soldOut.end();
        if (const std::optional<std::int64_t> price = YenAt(entry, anchors::kSkuPricePath)) {
            // value_or makes the first price both bounds; prices 1200, 980 and 1500 end as 980 and
            // 1500. A combination without a readable price is still kept.
            out.minPrice = std::min(out.minPrice.value_or(*price), *price);
            out.maxPrice = std::max(out.maxPrice.value_or(*price), *price);
        }
        out.skus.push_back(std::move(sku));
    }
    return out;
}

// The first of paths that holds a string or a number, as KeyText reads it.
std::optional<std::string> FirstKeyText(const JsonValue& object, std::span<const std::string_view> paths) {
    for (const std::string_view path : paths) {
        std::optional<std::string> text = KeyText(At(&object, path));
        // An empty text does not count as found, so the next path gets its turn.
        if (text && !text->empty()) return text;
    }
    return std::nullopt;
}

// One matching type under either path is enough; a type that is missing or no string decides
// nothing.
bool SaysFreeText(const JsonValue& option) {
    for (const std::string_view path : anchors::kOptionTypePaths) {
        const JsonValue* type = At(&option, path);
        if (!IsKind(type, JsonValue::Kind::String)) continue;
        for (const std::string_view word : anchors::kOptionFreeTextTypes)
            if (EqualsIgnoreAsciiCase(type->text, word)) return true;
    }
    return false;
}

// The item options, each as an option of kItemOptionType; an entry that is no object or has no
// label or key at all is left out. An option whose values cannot be read is free text: kiboro can
// choose nothing in it.
std::vector<core::ItemOption> ReadItemOptions(const JsonValue& item) {
    std::vector<core::ItemOption> options;
    const JsonValue* list = At(&item, anchors::kOptionsPath);
    if (!IsKind(list, JsonValue::Kind::Array)) return options;
    for (const JsonValue& entry : list->items) {
        if (entry.kind != JsonValue::Kind::Object) continue;
        std::optional<std::string> label = FirstKeyText(entry, anchors::kOptionLabelPaths);
        if (!label) label = KeyText(At(&entry, anchors::kOptionKeyPath));
        if (!label || label->empty()) continue;
        core::ItemOption option;
        option.Type = std::string(core::kItemOptionType);
        option.Name = Utf8ToCp932(*label);
        const JsonValue* required = At(&entry, anchors::kOptionRequiredPath);
        // Only a JSON true makes the option required; the string "true" or the number 1 does not.
        option.Required = IsKind(required, JsonValue::Kind::Bool) && required->boolean;
        const JsonValue* selections = At(&entry, anchors::kOptionSelectionsPath);
        // A declared free-text type wins over any selections, which are then not read.
        if (!SaysFreeText(entry) && IsKind(selections, JsonValue::Kind::Array)) {
            for (const JsonValue& selection : selections->items) {
                const std::optional<std::string> value =
                    KeyText(At(&selection, anchors::kOptionSelectionValuePath));
                // Skipped before either list grows, so both choice lists stay in step by index.
                if (!value || value->empty()) continue;
                option.ChoiceTextsUtf8.push_back(*value);
                option.ChoiceValues.push_back(Utf8ToCp932(*value));
            }
        }
        option.ChoiceTexts = option.ChoiceValues;
        // Covers a declared free-text type, a missing selection list and a list with no usable
        // value alike.
        option.FreeText = option.ChoiceValues.empty();
        options.push_back(std::move(option));
    }
    return options;
}

// A missing condition or a word other than the two known ones gives Unknown, so it is not mistaken
// for sold out.
ItemBuyable BuyableOf(const JsonValue& item) {
    const JsonValue* condition = At(&item, anchors::kPurchaseConditionPath);
    if (!IsKind(condition, JsonValue::Kind::String)) return ItemBuyable::Unknown;
    if (condition->text == anchors::kPurchaseEnabled) return ItemBuyable::Yes;
    if (condition->text == anchors::kPurchaseSoldOut) return ItemBuyable::No;
    return ItemBuyable::Unknown;
}

}  // namespace

// Prices 980 and 1500 give 980 and 1,500, each followed by kYen, with kWave between them; equal
// prices are written once.
std::string FormatPriceRange(std::int64_t minPrice, std::int64_t maxPrice) {
    std::string price = GroupedDigits(minPrice) + std::string(item_text::kYen);
    if (maxPrice != minPrice)
        price += std::string(item_text::kWave) + GroupedDigits(maxPrice) + std::string(item_text::kYen);
    return price;
}

// Gives nothing when the JSON does not parse, neither path holds an item object, the item id is
// not all digits or a selector is unreadable. Other missing texts just leave their fields empty.
std::optional<core::OrderItem> ReadItemIsland(std::string_view json) {
    const std::optional<JsonValue> island = ParseJson(json);
    if (!island) return std::nullopt;
    const JsonValue* item = At(&*island, anchors::kItemPath);
    // The second path is also tried when the first holds something that is no object, such as
    // null.
    if (!IsKind(item, JsonValue::Kind::Object)) item = At(&*island, anchors::kItemFallbackPath);
    if (!IsKind(item, JsonValue::Kind::Object)) return std::nullopt;
    const JsonValue* itemId = At(item, anchors::kItemIdPath);
    const std::optional<std::string> id = KeyText(itemId);
    if (!id || !AllDigits(*id)) return std::nullopt;
    const std::optional<std::vector<Selector>> selectors = ReadSelectors(*item);
    if (!selectors) return std::nullopt;

    core::OrderItem record;
    record.Design = core::PageDesign::App;
    record.ID = *id;
    record.OrderCnt = 1;
    record.Name = TextAt(*item, anchors::kTitlePath);
    record.ShopURL = TextAt(*island, anchors::kShopCodePath);
    record.ShopName = TextAt(*island, anchors::kShopNamePath);
    record.ItemNumber = TextAt(*item, anchors::kItemNumberPath);
    record.Buyable = BuyableOf(*item);

    // Variant selectors take the first option slots, in the order in which a combination lists its
    // values, so option i belongs to Values[i]. Adding item options earlier would break that
    // match.
    for (const Selector& selector : *selectors) {
        if (record.OptionCount == core::kMaxOptions) break;
        core::ItemOption& option = record.Options[static_cast<std::size_t>(record.OptionCount++)];
        option = core::ItemOption{};
        option.Type = std::string(core::kVariantOptionType);
        option.Name = selector.label;
        for (const std::string& label : selector.labelsUtf8)
            option.ChoiceValues.push_back(Utf8ToCp932(label));
        option.ChoiceTexts = option.ChoiceValues;
        option.ChoiceTextsUtf8 = selector.labelsUtf8;
    }
    for (core::ItemOption& option : ReadItemOptions(*item)) {
        // Item options get the slots the selectors left; those beyond kMaxOptions are dropped.
        if (record.OptionCount == core::kMaxOptions) break;
        record.Options[static_cast<std::size_t>(record.OptionCount++)] = std::move(option);
    }

    Combinations combinations = ReadCombinations(*item, *selectors);
    record.Skus = std::move(combinations.skus);
    std::optional<std::int64_t> minPrice = YenAt(*item, anchors::kMinPricePath);
    std::optional<std::int64_t> maxPrice = YenAt(*item, anchors::kMaxPricePath);
    // The item's own range counts only as a whole: if one end is missing or the two are reversed,
    // both come from the combinations, so ends from different sources are not mixed.
    if (!minPrice || !maxPrice || *maxPrice < *minPrice) {
        minPrice = combinations.minPrice;
        maxPrice = combinations.maxPrice;
    }
    // With no usable price in either place, Price keeps its initial value.
    if (minPrice && maxPrice) record.Price = FormatPriceRange(*minPrice, *maxPrice);
    return record;
}

}  // namespace kiboro
