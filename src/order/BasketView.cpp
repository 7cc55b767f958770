#include "order/BasketView.h"

#include <algorithm>

#include "item/AppPageAnchors.h"
#include "order/UrlOrigin.h"

namespace kiboro::order {

namespace {

namespace basket = app_page::basket;

using browser::ElementQuery;
using browser::FoundElement;
using browser::LiveElement;
using browser::TextMatch;

// How many characters of a name a basket is taken to show at least.
constexpr std::size_t kNameCharacters = 16;

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// text without its white space (ASCII and the ideographic space), as the page's texts are compared.
std::string Squeezed(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t width = IsLeadByte(c) && i + 1 < text.size() ? 2 : 1;
        const std::string_view character = text.substr(i, width);
        if (character != "\x81\x40" && character != " " && character != "\t" && character != "\n" &&
            character != "\r" && character != "\f")
            out += character;
        i += width;
    }
    return out;
}

// The name's first kNameCharacters characters, white space aside.
std::string NamePrefix(const std::string& itemName) {
    const std::string name = Squeezed(itemName);
    std::size_t at = 0;
    for (std::size_t characters = 0; at < name.size() && characters < kNameCharacters; ++characters)
        at += IsLeadByte(static_cast<unsigned char>(name[at])) && at + 1 < name.size() ? 2 : 1;
    return name.substr(0, at);
}

// A whole number of ASCII or full-width digits at the start of text, after a colon and white space.
int NumberAt(std::string_view text) {
    const std::string squeezed = Squeezed(text);
    std::string_view rest = squeezed;
    for (const std::string_view colon : {std::string_view("\x81\x46"), std::string_view(":")}) {
        if (rest.starts_with(colon)) rest.remove_prefix(colon.size());
    }
    int number = 0;
    bool any = false;
    while (!rest.empty() && number < 100000) {
        if (rest[0] >= '0' && rest[0] <= '9') {
            number = number * 10 + (rest[0] - '0');
            rest.remove_prefix(1);
        } else if (rest.size() >= 2 && rest[0] == '\x82' && rest[1] >= '\x4f' && rest[1] <= '\x58') {
            number = number * 10 + (rest[1] - '\x4f');  // ０-９
            rest.remove_prefix(2);
        } else {
            break;
        }
        any = true;
    }
    return any ? number : 0;
}

// The quantity a line's text shows after 「数量」 (0: none): the first of its 「数量」 that a number
// follows, since an item's own name may say 「数量限定」.
int QuantityInText(const std::string& text) {
    const std::string squeezed = Squeezed(text);
    for (const std::string_view words : basket::kQuantityWords) {
        for (std::size_t at = squeezed.find(words); at != std::string::npos;
             at = squeezed.find(words, at + 1)) {
            if (const int quantity = NumberAt(std::string_view(squeezed).substr(at + words.size())))
                return quantity;
        }
    }
    return 0;
}

ElementQuery::Holding Holding(const ElementQuery& query) { return {query.css, query.text, query.match}; }

}  // namespace

std::vector<ElementQuery> Concat(std::vector<ElementQuery> a, const std::vector<ElementQuery>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool NamesItem(const std::string& text, const std::string& itemName) {
    const std::string prefix = NamePrefix(itemName);
    return !prefix.empty() && Squeezed(text).find(prefix) != std::string::npos;
}

bool LinesSeen::AreExactly(const ScheduledLine& line) const {
    if (count != 1 || !item || item->quantity != line.quantity) return false;
    const std::string text = Squeezed(item->element.text);
    return std::all_of(
        line.variantLabels.begin(), line.variantLabels.end(),
        [&text](const std::string& label) { return text.find(Squeezed(label)) != std::string::npos; });
}

LinesSeen ReadLines(browser::Page& page, std::uint64_t within, const ScheduledLine& line) {
    ElementQuery fieldQuery = basket::kLineQuantityField.Queries().front();
    fieldQuery.within = within;
    std::vector<LiveElement> words;
    for (ElementQuery query : basket::kLineQuantityWords.Queries()) {
        query.within = within;
        for (LiveElement& found : page.FindAll(query)) {
            if (QuantityInText(found.text) > 0) words.push_back(std::move(found));
        }
    }
    const std::vector<LiveElement> fields = page.FindAll(fieldQuery);
    LinesSeen seen;
    seen.count = static_cast<int>(std::max(fields.size(), words.size()));

    const std::string prefix = NamePrefix(line.itemName);
    if (prefix.empty()) return seen;
    // The line: the innermost part that names the item and holds its quantity field or words; or
    // the quantity's own words, where they name the item too.
    std::vector<ElementQuery> lineQueries;
    lineQueries.push_back(
        {std::string(basket::kLine), prefix, TextMatch::Contains, within, {Holding(fieldQuery)}});
    for (const ElementQuery& wordsQuery : basket::kLineQuantityWords.Queries())
        lineQueries.push_back(
            {std::string(basket::kLine), prefix, TextMatch::Contains, within, {Holding(wordsQuery)}});
    if (const std::optional<FoundElement> found = page.WaitForElement(lineQueries, 0)) {
        LineSeen item{found->element, 0};
        if (found->query == 0) {
            ElementQuery inLine = fieldQuery;
            inLine.within = found->element.handle;
            const std::vector<LiveElement> field = page.FindAll(inLine);
            if (!field.empty()) item.quantity = NumberAt(field.front().value);
        } else {
            item.quantity = QuantityInText(found->element.text);
        }
        seen.item = std::move(item);
        return seen;
    }
    for (const LiveElement& word : words) {
        if (NamesItem(word.text, line.itemName)) {
            seen.item = LineSeen{word, QuantityInText(word.text)};
            break;
        }
    }
    return seen;
}

BasketSeen ReadBasket(browser::Page& page, const core::Endpoints& endpoints, const ScheduledLine& line,
                      int limitMs) {
    const std::vector<ElementQuery> login = basket::kLoginLink.Queries();
    const std::vector<ElementQuery> content = Concat(basket::kProceed.Queries(), basket::kEmpty.Queries());
    const std::vector<ElementQuery> drawn = Concat(content, basket::kHeading.Queries());
    BasketSeen seen;
    const std::optional<FoundElement> first = page.WaitForElement(Concat(login, drawn), limitMs);
    if (!first || !SameOrigin(first->element.url, endpoints.CartStepHost)) return seen;
    // A basket that offers the login, drawn with it or a moment after, is a guest's.
    if (first->query < login.size() || page.WaitForElement(login, 0)) {
        seen.state = BasketSeen::State::SignedOut;
        return seen;
    }
    seen.state = BasketSeen::State::Drawn;
    if (first->query >= login.size() + content.size() && !page.WaitForElement(content, limitMs)) return seen;
    seen.state = BasketSeen::State::Read;
    if (page.WaitForElement(login, 0)) {
        seen.state = BasketSeen::State::SignedOut;
        return seen;
    }
    // The group that names the shop; an order that does not know its shop's name knows its group by
    // its item's line.
    const std::string names = line.shopName.empty() ? NamePrefix(line.itemName) : line.shopName;
    if (names.empty()) return seen;
    std::vector<ElementQuery> groups;
    for (const ElementQuery& proceed : basket::kProceed.Queries())
        groups.push_back({std::string(basket::kGroup), names, TextMatch::Contains, 0, {Holding(proceed)}});
    const std::optional<FoundElement> group = page.WaitForElement(groups, 0);
    if (!group) return seen;
    seen.group = group->element;
    std::vector<ElementQuery> proceeds = basket::kProceed.Queries();
    for (ElementQuery& proceed : proceeds) proceed.within = group->element.handle;
    if (const std::optional<FoundElement> proceed = page.WaitForElement(proceeds, 0))
        seen.proceed = proceed->element;
    seen.lines = ReadLines(page, group->element.handle, line);
    return seen;
}

}  // namespace kiboro::order
