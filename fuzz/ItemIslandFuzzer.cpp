// Item pages of today's kind as a page may write them, or anything else: the markup scan that finds
// the JSON island and the page's words, and the island reader over what it finds and over the input
// itself as JSON.

#include <algorithm>

#include "FuzzCheck.h"
#include "item/AppPageAnchors.h"
#include "item/ItemIsland.h"
#include "item/PageSource.h"

using kiboro::fuzz::Require;

namespace {

// Compares addresses, not contents: an equal text held in another buffer fails. The end may
// coincide with the whole's end, so in 10 bytes a part of 3 at offset 7 passes and one of 4 does
// not.
bool Within(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// JSON that yields no item is a valid outcome. Only an item that was read has promises to keep.
void CheckItem(std::string_view json) {
    const std::optional<kiboro::core::OrderItem> item = kiboro::ReadItemIsland(json);
    if (!item) return;
    Require(item->Design == kiboro::core::PageDesign::App, "an island's item is of today's design");
    // all_of holds for an empty string, so emptiness is tested apart.
    Require(!item->ID.empty() &&
                std::all_of(item->ID.begin(), item->ID.end(), [](char c) { return c >= '0' && c <= '9'; }),
            "an island's item has a numeric code");
    Require(item->OptionCount >= 0 && item->OptionCount <= kiboro::core::kMaxOptions,
            "the options fit their slots");
    std::size_t selectors = 0;
    for (const kiboro::core::ItemOption& option : item->UsedOptions()) {
        const bool variant = option.Type == kiboro::core::kVariantOptionType;
        // The option's index comes from its address within Options. With variants at 0 and 2 only,
        // the second is met when selectors is 1, and 1 is not 2.
        Require(!variant || selectors == static_cast<std::size_t>(&option - item->Options.data()),
                "the variant selectors come first");
        if (variant) ++selectors;
        Require(option.ChoiceTextsUtf8.size() == option.ChoiceValues.size(),
                "every choice is kept whole beside its CP932 form");
        Require(!option.FreeText || option.ChoiceValues.empty(), "a free-text option has no choices");
    }
    for (const kiboro::core::ItemSku& sku : item->Skus) {
        Require(!sku.VariantId.empty(), "every combination has its variant id");
        // When the selectors fill every slot, a combination may hold more values than there are
        // selectors, so the counts are compared only below that limit.
        Require(selectors == kiboro::core::kMaxOptions || sku.Values.size() == selectors,
                "every combination has one value per selector");
        Require(sku.ValuesUtf8.size() == sku.Values.size(),
                "every value is kept whole beside its CP932 form");
        // Selectors come first, so value i belongs to option i. Both bounds are needed because the
        // counts may differ when all slots are taken.
        for (std::size_t i = 0; i < selectors && i < sku.Values.size(); ++i) {
            const std::vector<std::string>& values = item->Options[i].ChoiceValues;
            Require(std::find(values.begin(), values.end(), sku.Values[i]) != values.end(),
                    "a combination's values are its selectors' values");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace island = kiboro::app_page::island;
    // The views found below point into this string, so it has to outlive them.
    const std::string page = kiboro::fuzz::Bytes(data, size);
    const std::optional<std::string_view> json = kiboro::FindScriptText(page, island::kId, island::kType);
    if (json) {
        Require(Within(*json, page), "the island is a part of the page");
        CheckItem(*json);
    }
    // Any text with an exclamation mark will do: the condition is simple enough to test again on
    // the result.
    const std::optional<std::string_view> words = kiboro::FindText(
        page, [](std::string_view text) { return text.find('!') != std::string_view::npos; });
    if (words)
        Require(Within(*words, page) && words->find('!') != std::string_view::npos,
                "the words are the page's");
    // Either answer is possible for arbitrary markup, so the call only has to return.
    kiboro::HasElementWithId(page, island::kBuyBoxContainerId);
    // The input as bare JSON reaches the island reader without first having to form a matching
    // script element.
    CheckItem(page);
    return 0;
}
