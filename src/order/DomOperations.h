#pragma once
// The operations by which the order steps read and change a page. Each walks the document's
// elements in document order, acts through the page's writes, and says whether it found what it
// looks for and the page carried out what it did (an element that left the page meanwhile fails
// the operation). Name and type tests compare bytes exactly; "contains" is a CP932-aware
// substring test.

#include <string>
#include <string_view>

#include "browser/Page.h"

namespace kiboro::order {

// Clicks the first image input whose src contains text.
bool ClickImageBySrc(browser::Page& page, const browser::Document& doc, std::string_view text);
// Submits the first form whose action contains text.
bool SubmitFormByAction(browser::Page& page, const browser::Document& doc, std::string_view text);
// Clicks the first input with this type and name.
bool ClickInputByTypeAndName(browser::Page& page, const browser::Document& doc, std::string_view type,
                             std::string_view name);
// Among the radios named name, across all forms, checks the n-th (from 1) and clears all others;
// true when an n-th one exists and every write reached the page.
bool CheckRadioByOrdinal(browser::Page& page, const browser::Document& doc, std::string_view name, int n);
// Clears every check box whose name contains text; true when at least one was cleared.
bool UncheckCheckboxesByName(browser::Page& page, const browser::Document& doc, std::string_view text);

// Fills the user and password inputs ("u", "p") of the first form that posts to exactly the given
// origin (parsed, not searched) and holds both, and submits that form. Inputs of the same names
// elsewhere on the page are never touched.
bool SubmitLoginForm(browser::Page& page, const browser::Document& doc, std::string_view origin,
                     const std::string& user, const std::string& password);

}  // namespace kiboro::order
