/*
 * Turns a search over a document snapshot into actions on the page. The snapshot is only read: an
 * element's index in doc.all goes to Page together with the same doc, so the two must stay paired.
 * Operations with a single target stop at the first match and leave the page untouched when there
 * is none, while the radio and check box ones go on through the whole list.
 */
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

// The first input among the form's controls named name, or -1.
int FindFormInput(const browser::Document& doc, const DomElement& form, std::string_view name) {
    // Controls are indexes into doc.all; one that At cannot resolve is skipped.
    for (const int control : form.controls) {
        const DomElement* e = doc.At(control);
        if (e && IsInput(*e) && e->name == name) return control;
    }
    return -1;
}

}  // namespace

bool ClickImageBySrc(browser::Page& page, const browser::Document& doc, std::string_view text) {
    const int i = FindFirst(doc, [&](const DomElement& e) {
        return IsInput(e) && e.type == "image" && ContainsCp932(e.src, text);
    });
    // Index 0 is a valid match, so only -1 skips the click.
    return i >= 0 && page.Click(doc, i);
}

bool SubmitFormByAction(browser::Page& page, const browser::Document& doc, std::string_view text) {
    const int i =
        FindFirst(doc, [&](const DomElement& e) { return IsForm(e) && ContainsCp932(e.action, text); });
    return i >= 0 && page.Submit(doc, i);
}

bool ClickInputByTypeAndName(browser::Page& page, const browser::Document& doc, std::string_view type,
                             std::string_view name) {
    const int i =
        FindFirst(doc, [&](const DomElement& e) { return IsInput(e) && e.name == name && e.type == type; });
    return i >= 0 && page.Click(doc, i);
}

bool CheckRadioByOrdinal(browser::Page& page, const browser::Document& doc, std::string_view name, int n) {
    bool found = false;
    bool written = true;
    int ordinal = 0;
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        const DomElement& e = doc.all[i];
        if (!IsInput(e) || e.name != name || e.type != "radio") continue;
        // Counts only radios of this name. With three of them and n = 2 the writes are false,
        // true, false; with n = 0 or 4 all three are cleared and the result is false.
        ++ordinal;
        const bool chosen = ordinal == n;
        found = found || chosen;
        // SetChecked stands before && so that one failed write does not keep the remaining radios
        // from being set.
        written = page.SetChecked(doc, static_cast<int>(i), chosen) && written;
    }
    return found && written;
}

bool UncheckCheckboxesByName(browser::Page& page, const browser::Document& doc, std::string_view text) {
    bool cleared = false;
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        const DomElement& e = doc.all[i];
        if (!IsInput(e) || e.type != "checkbox" || !ContainsCp932(e.name, text)) continue;
        // The call comes first here too: after one success, || would otherwise skip the other
        // boxes. A box that was already clear counts as cleared.
        cleared = page.SetChecked(doc, static_cast<int>(i), false) || cleared;
    }
    return cleared;
}

bool SubmitLoginForm(browser::Page& page, const browser::Document& doc, std::string_view origin,
                     const std::string& user, const std::string& password) {
    for (std::size_t i = 0; i < doc.all.size(); ++i) {
        const DomElement& form = doc.all[i];
        // Checked before any input is filled, so the password is not written into a form that
        // posts to another origin.
        if (!IsForm(form) || !SameOrigin(form.action, origin)) continue;
        const int userInput = FindFormInput(doc, form, "u");
        const int passwordInput = FindFormInput(doc, form, "p");
        if (userInput < 0 || passwordInput < 0) continue;
        // A failed write ends the chain before Submit, and no later form is tried.
        return page.SetValue(doc, userInput, user) && page.SetValue(doc, passwordInput, password) &&
               page.Submit(doc, static_cast<int>(i));
    }
    return false;
}

}  // namespace kiboro::order
