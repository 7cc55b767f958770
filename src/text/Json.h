#pragma once
// JSON output of the command line (list, read): strings quoted and escaped.

#include <string>
#include <string_view>

namespace kiboro {

// A double-quoted JSON string of utf8 (which must be valid UTF-8): quote, backslash and the control
// characters escaped, everything else as it stands.
std::string JsonQuote(std::string_view utf8);

}  // namespace kiboro
