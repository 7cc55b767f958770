#include "item/OrderChoices.h"

#include <algorithm>

#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/UrlEncode.h"

namespace kiboro {

using core::ItemOption;

namespace {

// Values of classic forms carry EUC-JP text percent-encoded; a choice may be named by what they say.
std::string ReadableValue(const std::string& value) {
    const std::string decoded = CURLEncode().Decode(value);
    return decoded == value ? value : ConvertEucToSjis(decoded);
}

std::optional<std::size_t> FindChoice(const ItemOption& option, const std::string& wanted) {
    for (std::size_t c = 0; c < option.ChoiceValues.size(); ++c) {
        if (ChoiceText(option, c) == wanted || option.ChoiceValues[c] == wanted ||
            ReadableValue(option.ChoiceValues[c]) == wanted)
            return c;
    }
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}

}  // namespace

std::string ChoiceText(const ItemOption& option, std::size_t choice) {
    if (choice < option.ChoiceTexts.size() && !option.ChoiceTexts[choice].empty())
        return option.ChoiceTexts[choice];
    return choice < option.ChoiceValues.size() ? ReadableValue(option.ChoiceValues[choice]) : std::string();
}

std::optional<ChoiceRefusal> ApplyChoices(core::OrderItem& item, std::span<const OrderChoice> choices) {
    const std::span<ItemOption> groups = item.UsedOptions();
    std::vector<bool> named(groups.size(), false);
    for (const OrderChoice& choice : choices) {
        const auto group = std::ranges::find(groups, choice.Label, &ItemOption::Name);
        if (group == groups.end()) {
            std::vector<std::string> offered;
            for (const ItemOption& option : groups) offered.push_back(option.Name);
            return ChoiceRefusal{ChoiceRefusal::Kind::UnknownGroup, choice.Label, {}, offered};
        }
        const auto k = static_cast<std::size_t>(group - groups.begin());
        if (k >= static_cast<std::size_t>(core::kStoredOptions))
            return ChoiceRefusal{ChoiceRefusal::Kind::NotKept, choice.Label, {}, {}};
        if (named[k]) return ChoiceRefusal{ChoiceRefusal::Kind::ChosenTwice, choice.Label, {}, {}};
        named[k] = true;
        const std::optional<std::size_t> found = FindChoice(*group, choice.Value);
        if (!found) {
            std::vector<std::string> offered;
            offered.reserve(group->ChoiceValues.size());
            for (std::size_t c = 0; c < group->ChoiceValues.size(); ++c)
                offered.push_back(ChoiceText(*group, c));
            return ChoiceRefusal{ChoiceRefusal::Kind::UnknownValue, choice.Label, choice.Value, offered};
        }
        group->Value = group->ChoiceValues[*found];
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k >= static_cast<std::size_t>(core::kStoredOptions)) {
            groups[k].Value.clear();
        } else if (!named[k] && groups[k].Type != core::kVariantOptionType) {
            // A variant left unchosen is the entry rules' to refuse (CheckVariantChoice).
            return ChoiceRefusal{ChoiceRefusal::Kind::Missing, groups[k].Name, {}, {}};
        }
    }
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
    }
    return {};
}

}  // namespace kiboro
