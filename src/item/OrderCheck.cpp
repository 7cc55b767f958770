#include "item/OrderCheck.h"

#include <algorithm>

#include "core/Clock.h"
#include "item/OrderChoices.h"
#include "item/OrderEntryCheck.h"
#include "text/Cp932.h"

namespace kiboro {

using core::ItemOption;
using core::OrderItem;
using core::PageDesign;

namespace {

// 商品ページを読み込めませんでした。
constexpr std::string_view kPageUnread =
    "\x8f\xa4\x95\x69\x83\x79\x81\x5b\x83\x57\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// 商品が商品ページにありません。
constexpr std::string_view kItemGone =
    "\x8f\xa4\x95\x69\x82\xaa\x8f\xa4\x95\x69\x83\x79\x81\x5b\x83\x57\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// 商品は売り切れです。
constexpr std::string_view kItemSoldOut =
    "\x8f\xa4\x95\x69\x82\xcd\x94\x84\x82\xe8\x90\xd8\x82\xea\x82\xc5\x82\xb7\x81\x42";
// マーケットにログインしていません。
constexpr std::string_view kNotSignedIn =
    "\x83\x7d\x81\x5b\x83\x50\x83\x62\x83\x67\x82\xc9\x83\x8d\x83\x4f\x83\x43\x83\x93\x82\xb5\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 「<label>」の「<value>」は選べなくなっています。
constexpr std::string_view kOpen = "\x81\x75";
constexpr std::string_view kBetween = "\x81\x76\x82\xcc\x81\x75";
constexpr std::string_view kClose = "\x81\x76";
constexpr std::string_view kNoLongerOffered =
    "\x82\xcd\x91\x49\x82\xd7\x82\xc8\x82\xad\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";
// ～
constexpr std::string_view kFromTo = "\x81\x60";

std::string ChoiceSentence(const ChoiceFinding& choice, std::string_view predicate) {
    return std::string(kOpen) + choice.Label + std::string(kBetween) + choice.Value + std::string(kClose) +
           std::string(predicate);
}

const OrderItem* FindItem(const PageSeen& page, const std::string& id) {
    const auto item =
        std::ranges::find_if(page.Items, [&](const OrderItem& i) { return EqualsIgnoreAsciiCase(i.ID, id); });
    return item == page.Items.end() ? nullptr : &*item;
}

bool IsVariant(const ItemOption& option) { return option.Type == core::kVariantOptionType; }

// A variant value as the page offers it: in the combination the order's id names, or for an order
// without one with the values it chose in the other selectors.
ChoiceFinding FindVariant(const OrderItem& item, const OrderItem& order, const ItemOption& chosen) {
    ChoiceFinding finding{chosen.Name, chosen.Value};
    if (!order.VariantId.empty()) {
        const core::ItemSku* sku = core::FindSku(item, order.VariantId);
        finding.Offered = sku != nullptr;
        finding.SoldOut = sku != nullptr && sku->SoldOut;
        return finding;
    }
    std::vector<std::string> values;
    std::optional<std::size_t> selector;
    for (const ItemOption& group : item.UsedOptions()) {
        if (!IsVariant(group)) continue;
        if (group.Name == chosen.Name) selector = values.size();
        const auto mine = std::ranges::find_if(order.UsedOptions(), [&](const ItemOption& option) {
            return IsVariant(option) && option.Name == group.Name;
        });
        values.push_back(mine == order.UsedOptions().end() ? std::string() : mine->Value);
    }
    if (!selector) return finding;
    const VariantValueState state = StateOfVariantValue(item, values, *selector, chosen.Value);
    finding.Offered = state.offered;
    finding.SoldOut = state.soldOut;
    return finding;
}

ChoiceFinding FindChoice(const OrderItem& item, const OrderItem& order, const ItemOption& chosen) {
    if (IsVariant(chosen)) return FindVariant(item, order, chosen);
    ChoiceFinding finding{chosen.Name, chosen.Value};
    for (const ItemOption& group : item.UsedOptions()) {
        if (group.Name != chosen.Name || IsVariant(group)) continue;
        const auto choice = std::ranges::find(group.ChoiceValues, chosen.Value);
        if (choice == group.ChoiceValues.end()) continue;
        finding.Offered = true;
        finding.Value = ChoiceText(group, static_cast<std::size_t>(choice - group.ChoiceValues.begin()));
        return finding;
    }
    // Not on the page any more: shown as the order keeps it, readable where it is a form value.
    ItemOption kept;
    kept.ChoiceValues = {chosen.Value};
    finding.Value = ChoiceText(kept, 0);
    return finding;
}

SaleState SaleOf(const OrderItem& item, std::int64_t now, std::string& words) {
    if (!item.SaleNotice.empty()) {
        words = item.SaleNotice;
        return SaleState::BeforeSale;
    }
    // A classic page tells its sale by its time-sale start: the form is there before it too.
    if (item.SaleStart > now) {
        words = core::FormatLocalTime(item.SaleStart) + std::string(kFromTo);
        return SaleState::BeforeSale;
    }
    if (item.Buyable == core::ItemBuyable::No) return SaleState::SoldOut;
    // A classic page with its order form sells; today's page says so in its data, or nothing is known.
    if (item.Design == PageDesign::App && item.Buyable != core::ItemBuyable::Yes) return SaleState::Unknown;
    return SaleState::OnSale;
}

}  // namespace

std::string_view DesignWord(PageDesign design) { return design == PageDesign::App ? "app" : "classic"; }

std::string_view SaleWord(SaleState sale) {
    switch (sale) {
        case SaleState::OnSale:
            return "on sale";
        case SaleState::BeforeSale:
            return "before sale";
        case SaleState::SoldOut:
            return "sold out";
        case SaleState::Unknown:
            return "unknown";
    }
    return "unknown";
}

OrderFindings CheckOrderAgainstPage(const OrderItem& order, const PageSeen& page,
                                    const SignedInQuery& signedIn, std::int64_t now) {
    OrderFindings findings;
    if (!page.Read) {
        findings.Problems.emplace_back(kPageUnread);
        return findings;
    }
    const OrderItem* item = FindItem(page, order.ID);
    if (item == nullptr) {
        findings.Problems.emplace_back(kItemGone);
        return findings;
    }
    findings.Found = true;

    findings.Design = item->Design;
    for (const ItemOption& chosen : order.UsedOptions()) {
        if (chosen.Value.empty()) continue;  // a group the order keeps no choice for
        ChoiceFinding& choice = findings.Choices.emplace_back(FindChoice(*item, order, chosen));
        // A variant is told below, as a combination; any other choice has no stock of its own.
        if (!IsVariant(chosen) && !choice.Offered)
            findings.Problems.push_back(ChoiceSentence(choice, kNoLongerOffered));
    }
    // The variants and item options as the add dialog's OK judges them, in its words.
    if (item->Design == PageDesign::App) {
        if (const std::optional<OrderEntryRefusal> refusal = CheckItemChoices(*item, order))
            findings.Problems.push_back(DescribeOrderEntryRefusal(*refusal, *item, order));
    }

    findings.Sale = SaleOf(*item, now, findings.SaleWords);
    if (findings.Sale == SaleState::SoldOut) findings.Problems.emplace_back(kItemSoldOut);

    if (findings.Design == PageDesign::App) {
        findings.SignedIn = signedIn();
        if (!*findings.SignedIn) findings.Problems.emplace_back(kNotSignedIn);
    }
    return findings;
}

std::string ProblemLine(const OrderFindings& findings) {
    std::string line;
    for (const std::string& problem : findings.Problems) line += problem;
    return line;
}

}  // namespace kiboro
