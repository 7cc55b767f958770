#pragma once
// Text from pages, settings files and servers printed in a terminal.

#include <string>
#include <string_view>

namespace kiboro::cli {

// Writes the C0 control characters and DEL as escapes ("\r", "\n", "\x1B"), so that a text
// printed in a terminal shows its line breaks and cannot retitle, clear or otherwise drive the
// terminal. Safe on UTF-8 and on CP932: neither uses these bytes inside a multi-byte character.
// Applied to UTF-8 text it is complete, as CP932 text converted to UTF-8 holds no C1 controls.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace kiboro::cli
