#include "order/DomOperations.h"

#include "order/UrlOrigin.h"
#include "text/Cp932.h"

namespace kiboro::order {

using browser::DomElement;

namespace {

bool IsInput(const DomElement& e) { return e.kind == DomElement::Kind::Input; }
bool IsForm(const DomElement& e) { return e.kind == DomElement::Kind::Form; }

// The index of the first element that satisfies match, or -1.
template <typename Match>
int FindFirst(const browser::Document& doc, Match match) {
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        if (match(doc.all[i])) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool ClickImageBySrc(browser::Page& page, const browser::Document& doc, std::string_view text) {
    const int i = FindFirst(doc, [&](const DomElement& e) {
        return IsInput(e) && e.type == "image" && ContainsCp932(e.src, text);
    });
    if (i < 0) return false;
    page.Click(i);
    return true;
}

bool SubmitFormByAction(browser::Page& page, const browser::Document& doc, std::string_view text) {
    const int i =
        FindFirst(doc, [&](const DomElement& e) { return IsForm(e) && ContainsCp932(e.action, text); });
    if (i < 0) return false;
    page.Submit(i);
    return true;
}

bool SubmitFormByActionOrigin(browser::Page& page, const browser::Document& doc, std::string_view origin) {
    const int i =
        FindFirst(doc, [&](const DomElement& e) { return IsForm(e) && SameOrigin(e.action, origin); });
    if (i < 0) return false;
    page.Submit(i);
    return true;
}

bool HasFormWithActionOrigin(const browser::Document& doc, std::string_view origin) {
    return FindFirst(doc, [&](const DomElement& e) { return IsForm(e) && SameOrigin(e.action, origin); }) >=
           0;
}

bool SetInputValueByName(browser::Page& page, const browser::Document& doc, std::string_view name,
                         const std::string& value) {
    const int i = FindFirst(doc, [&](const DomElement& e) { return IsInput(e) && e.name == name; });
    if (i < 0) return false;
    page.SetValue(i, value);
    return true;
}

bool ClickInputByTypeAndName(browser::Page& page, const browser::Document& doc, std::string_view type,
                             std::string_view name) {
    const int i =
        FindFirst(doc, [&](const DomElement& e) { return IsInput(e) && e.name == name && e.type == type; });
    if (i < 0) return false;
    page.Click(i);
    return true;
}

bool CheckRadioByOrdinal(browser::Page& page, const browser::Document& doc, std::string_view name, int n) {
    bool found = false;
    int ordinal = 0;
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        const DomElement& e = doc.all[i];
        if (!IsInput(e) || e.name != name || e.type != "radio") continue;
        ++ordinal;
        const bool chosen = ordinal == n;
        found = found || chosen;
        page.SetChecked(static_cast<int>(i), chosen);
    }
    return found;
}

bool UncheckCheckboxesByName(browser::Page& page, const browser::Document& doc, std::string_view text) {
    bool cleared = false;
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        const DomElement& e = doc.all[i];
        if (!IsInput(e) || e.type != "checkbox" || !ContainsCp932(e.name, text)) continue;
        page.SetChecked(static_cast<int>(i), false);
        cleared = true;
    }
    return cleared;
}

}  // namespace kiboro::order
