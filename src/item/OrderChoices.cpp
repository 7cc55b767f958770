/*
 * Turns label and value pairs given on the command line into chosen values on an item, or into a
 * refusal that can be told in one sentence. ApplyChoices looks up each named group, lets
 * FindChoice pick the index of the choice and writes that choice's value into the item. The
 * indexes collected on the way then name the combination whose id an app item carries. Input and
 * refusals are UTF-8 while the item's names are CP932, so texts are converted where the two meet.
 */
#include "item/OrderChoices.h"

#include <algorithm>

#include "item/OrderEntryCheck.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/UrlEncode.h"

namespace kiboro {

using core::ItemOption;

namespace {

// Values of classic forms carry EUC-JP text percent-encoded; a choice may be named by what they say.
std::string ReadableValue(const std::string& value) {
    // Text that decoding leaves unchanged held nothing encoded and is returned as it stands; text
    // that did change is taken as EUC-JP and converted.
    const std::string decoded = CURLEncode().Decode(value);
    return decoded == value ? value : ConvertEucToSjis(decoded);
}

// wanted in UTF-8: matched whole against the labels of today's pages, as CP932 against a classic form.
std::optional<std::size_t> FindChoice(const ItemOption& option, const std::string& wanted) {
    if (!option.ChoiceTextsUtf8.empty()) {
        // A miss gives the length of the label list, and the test below rejects it because that is
        // not less than the number of values. The two lists must therefore run parallel, label c
        // belonging to value c.
        const auto c = static_cast<std::size_t>(std::ranges::find(option.ChoiceTextsUtf8, wanted) -
                                                option.ChoiceTextsUtf8.begin());
        return c < option.ChoiceValues.size() ? std::optional(c) : std::nullopt;
    }
    const std::string cp932 = Utf8ToCp932(wanted);
    for (std::size_t c = 0; c < option.ChoiceValues.size(); ++c) {
        // All three forms of one choice are tried before the next choice, so the earliest choice
        // that matches in some form wins.
        if (ChoiceText(option, c) == cp932 || option.ChoiceValues[c] == cp932 ||
            ReadableValue(option.ChoiceValues[c]) == cp932)
            return c;
    }
    return std::nullopt;
}

// The combination item's variant groups name, by the choices found for them; empty when a group is
// not named or the values make no combination.
std::string ChosenVariantId(const core::OrderItem& item,
                            const std::vector<std::optional<std::size_t>>& found) {
    std::vector<std::size_t> chosen;
    const std::span<const ItemOption> groups = item.UsedOptions();
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (groups[k].Type != core::kVariantOptionType) continue;
        // One open selector leaves the combination undecided, so no id is given rather than one
        // from a partial match.
        if (!found[k]) return {};
        chosen.push_back(*found[k]);
    }
    // chosen has one index per variant group in the item's order, with the item options left out,
    // which is how FindSkuOfChoices counts them.
    const core::ItemSku* sku = FindSkuOfChoices(item, chosen);
    return sku != nullptr ? sku->VariantId : std::string();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}

}  // namespace

std::string ChoiceText(const ItemOption& option, std::size_t choice) {
    // An empty display text counts as none, and an index past both lists gives an empty string
    // instead of reading out of range.
    if (choice < option.ChoiceTexts.size() && !option.ChoiceTexts[choice].empty())
        return option.ChoiceTexts[choice];
    return choice < option.ChoiceValues.size() ? ReadableValue(option.ChoiceValues[choice]) : std::string();
}

std::string ChoiceTextUtf8(const ItemOption& option, std::size_t choice) {
    if (choice < option.ChoiceTextsUtf8.size()) return option.ChoiceTextsUtf8[choice];
    return Cp932ToUtf8(ChoiceText(option, choice));
}

std::optional<ChoiceRefusal> ApplyChoices(core::OrderItem& item, std::span<const OrderChoice> choices) {
    const std::span<ItemOption> groups = item.UsedOptions();
    // One slot per group: the index of its choice once it is named, which also reveals a second
    // naming.
    std::vector<std::optional<std::size_t>> found(groups.size());
    for (const OrderChoice& choice : choices) {
        const auto group = std::ranges::find(groups, Utf8ToCp932(choice.Label), &ItemOption::Name);
        if (group == groups.end()) {
            std::vector<std::string> offered;
            for (const ItemOption& option : groups) offered.push_back(Cp932ToUtf8(option.Name));
            return ChoiceRefusal{ChoiceRefusal::Kind::UnknownGroup, choice.Label, {}, offered};
        }
        const auto k = static_cast<std::size_t>(group - groups.begin());
        // Refused here because the loop at the end empties groups this far back, and the user's
        // choice would be lost without a word.
        if (k >= static_cast<std::size_t>(core::kStoredOptions))
            return ChoiceRefusal{ChoiceRefusal::Kind::NotKept, choice.Label, {}, {}};
        if (found[k]) return ChoiceRefusal{ChoiceRefusal::Kind::ChosenTwice, choice.Label, {}, {}};
        if (group->FreeText) return ChoiceRefusal{ChoiceRefusal::Kind::FreeText, choice.Label, {}, {}};
        found[k] = FindChoice(*group, choice.Value);
        if (!found[k]) {
            std::vector<std::string> offered;
            offered.reserve(group->ChoiceValues.size());
            for (std::size_t c = 0; c < group->ChoiceValues.size(); ++c)
                offered.push_back(ChoiceTextUtf8(*group, c));
            return ChoiceRefusal{ChoiceRefusal::Kind::UnknownValue, choice.Label, choice.Value, offered};
        }
        // The item changes while the choices are still being read, so a refusal of a later choice
        // leaves this value set.
        group->Value = group->ChoiceValues[*found[k]];
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const bool classic =
            groups[k].Type != core::kVariantOptionType && groups[k].Type != core::kItemOptionType;
        if (k >= static_cast<std::size_t>(core::kStoredOptions)) {
            groups[k].Value.clear();
        } else if (!found[k] && classic) {
            // A variant or a required item option left unchosen is the entry rules' to refuse.
            return ChoiceRefusal{ChoiceRefusal::Kind::Missing, Cp932ToUtf8(groups[k].Name), {}, {}};
        }
    }
    // Overwrites the id the item came with, so that an earlier combination cannot outlive the
    // values just set.
    if (item.Design == core::PageDesign::App) item.VariantId = ChosenVariantId(item, found);
    return std::nullopt;
}

std::string DescribeChoiceRefusal(const ChoiceRefusal& refusal) {
    const std::string label = "\"" + refusal.Label + "\"";
    switch (refusal.What) {
        case ChoiceRefusal::Kind::UnknownGroup:
            return "The item has no option " + label +
                   (refusal.Offered.empty() ? "; it has no options."
                                            : "; it has " + Joined(refusal.Offered) + ".");
        case ChoiceRefusal::Kind::UnknownValue:
            return "The option " + label + " has no choice \"" + refusal.Value + "\"; its choices are " +
                   Joined(refusal.Offered) + ".";
        case ChoiceRefusal::Kind::ChosenTwice:
            return "The option " + label + " is chosen more than once.";
        case ChoiceRefusal::Kind::Missing:
            return "No choice is given for the option " + label + "; add --choose " + refusal.Label +
                   "=VALUE.";
        case ChoiceRefusal::Kind::NotKept:
            return "The option " + label + " lies beyond the first " + std::to_string(core::kStoredOptions) +
                   " options, the only ones an order keeps.";
        case ChoiceRefusal::Kind::FreeText:
            return "The option " + label + " is typed in by the buyer (free text), which kiboro cannot do.";
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return {};
}

}  // namespace kiboro
