#pragma once
// The choices a new order is given without the add dialog (`kiboro add --choose LABEL=VALUE`): each
// names an option group of the item, by its field name (a classic page's select or radio group) or
// its label (a variant selector or an item option of today's pages), and one of its choices, by its
// text or value.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/OrderItem.h"

namespace kiboro {

// One choice as the user gave it (UTF-8, as the terminal speaks).
struct OrderChoice {
    std::string Label;
    std::string Value;
};

// Why the choices cannot make an order of the item.
struct ChoiceRefusal {
    enum class Kind {
        UnknownGroup,  // no option group of the item has that label or field name
        UnknownValue,  // the group has no such choice
        ChosenTwice,   // the group was named by two choices
        Missing,       // a classic option group the order keeps was named by no choice
        NotKept,       // the group lies beyond the kStoredOptions groups an order keeps
        FreeText,      // the group is an item option the buyer types, which kiboro cannot fill
    };
    Kind What;
    // UTF-8, as the command line speaks.
    std::string Label;  // the group (as given, or the item's own name for Missing)
    std::string Value;  // the choice as given, for UnknownValue
    std::vector<std::string>
        Offered;  // the item's groups (UnknownGroup) or the group's choices (UnknownValue)
};

// The text a choice is shown by: its display text, or its value where it has none (CP932).
std::string ChoiceText(const core::ItemOption& option, std::size_t choice);
// The same in UTF-8: for today's pages the label whole, as the page's data writes it.
std::string ChoiceTextUtf8(const core::ItemOption& option, std::size_t choice);

// Sets the chosen value of every option group of item that an order keeps (the first
// kStoredOptions; the others are emptied, as the add dialog leaves them) from choices; a group
// is named by its name or label as CP932 holds it, and at most once. A choice of a classic group is
// compared as CP932, one of today's pages with the labels whole (UTF-8), so 「ネイビー❤」 is not
// 「ネイビー♡」. A classic group must be named; a variant selector or a required item option left
// unnamed is left to CheckItemChoices, which tells it in the add dialog's words. For an item of
// today's pages, VariantId becomes the id of the combination the variants name (empty when they
// name none). Returns the first refusal, in the order of the checks above, and then leaves item's
// values unspecified.
std::optional<ChoiceRefusal> ApplyChoices(core::OrderItem& item, std::span<const OrderChoice> choices);

// One sentence (UTF-8; English words around the page's names) for the command line.
std::string DescribeChoiceRefusal(const ChoiceRefusal& refusal);

}  // namespace kiboro
