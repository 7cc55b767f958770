#pragma once
// UTF-8 from outside (page texts, file names) checked or mended before it goes where valid UTF-8 is
// required, such as JSON.

#include <string>
#include <string_view>

namespace kiboro {

// Whether bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// bytes with every byte that does not start a well-formed sequence replaced by U+FFFD; well-formed
// text comes back unchanged.
std::string ValidUtf8(std::string_view bytes);

}  // namespace kiboro
