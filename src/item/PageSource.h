#pragma once
// Reading a page's markup as served (the snapshot's source, in the page's own encoding): the text of
// one script element and the page's text outside scripts. A light tokenizer in the manner of a
// browser's: comments are skipped, and the contents of script, style, textarea and title elements
// are raw text, so nothing inside them counts as an element or as the page's text. Works on any
// ASCII-compatible encoding whose other bytes are all above 0x7F (EUC-JP, UTF-8).

#include <functional>
#include <optional>
#include <string_view>

namespace kiboro {

// The contents of the first <script> element whose id is exactly id and whose type is type (ASCII
// case ignored, white space around it too); nothing when the page has none. A view into source.
std::optional<std::string_view> FindScriptText(std::string_view source, std::string_view id,
                                               std::string_view type);

// Whether the page has an element whose id is exactly id.
bool HasElementWithId(std::string_view source, std::string_view id);

// The first run of text between two tags, outside comments and raw-text elements, for which holds
// is true, white space around it trimmed; nothing when there is none. Character references are left
// as written.
std::optional<std::string_view> FindText(std::string_view source,
                                         const std::function<bool(std::string_view)>& holds);

}  // namespace kiboro
