#pragma once
// The operations by which the order steps read and change a page. Each walks the document's
// elements in document order, acts through the page's writes, and says whether it found what it
// looks for. Name and type tests compare bytes exactly; "contains" is a CP932-aware substring test.

#include <string>
#include <string_view>

#include "browser/Page.h"

namespace kiboro::order {

// Clicks the first image input whose src contains text.
bool ClickImageBySrc(browser::Page& page, const browser::Document& doc, std::string_view text);
// Submits the first form whose action contains text.
bool SubmitFormByAction(browser::Page& page, const browser::Document& doc, std::string_view text);
// Submits the first form whose action has exactly the given origin (parsed, not searched).
bool SubmitFormByActionOrigin(browser::Page& page, const browser::Document& doc, std::string_view origin);
bool HasFormWithActionOrigin(const browser::Document& doc, std::string_view origin);
// Sets the value of the first input named name.
bool SetInputValueByName(browser::Page& page, const browser::Document& doc, std::string_view name,
                         const std::string& value);
// Clicks the first input with this type and name.
bool ClickInputByTypeAndName(browser::Page& page, const browser::Document& doc, std::string_view type,
                             std::string_view name);
// Among the radios named name, across all forms, checks the n-th (from 1) and clears all others;
// true when an n-th one exists.
bool CheckRadioByOrdinal(browser::Page& page, const browser::Document& doc, std::string_view name, int n);
// Clears every check box whose name contains text; true when at least one was cleared.
bool UncheckCheckboxesByName(browser::Page& page, const browser::Document& doc, std::string_view text);

}  // namespace kiboro::order
