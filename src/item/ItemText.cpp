/*
 * Replaces and looks up text through the CP932 search helpers rather than std::string_view's
 * bytewise find.
 */
#include "item/ItemText.h"

#include "text/Cp932.h"

namespace kiboro::item_text {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = FindCp932(text, from); at != std::string_view::npos;
         at = FindCp932(text, from, start)) {
        out.append(text.substr(start, at - start)).append(to);
        // Resumes in the source behind the match, so inserted text is never searched: "aa" to "b"
        // turns "aaa" into "ba".
        start = at + from.size();
    }
    // Without a match start is still 0, and this copies the whole text.
    out.append(text.substr(start));
    return out;
}

bool ContainsEndpoint(std::string_view text, std::string_view endpoint) {
    return !endpoint.empty() && ContainsCp932(text, endpoint);
}

}  // namespace kiboro::item_text
