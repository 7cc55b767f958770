#pragma once
// UTF-8 from outside (page texts, file names) checked or mended before it goes where valid UTF-8 is
// required, such as JSON.

#include <string>
#include <string_view>

namespace kiboro {

// One character read from UTF-8 text.
struct Utf8Char {
    char32_t codePoint = 0xFFFD;  // U+FFFD for a byte that starts no well-formed sequence
    std::size_t length = 1;       // bytes taken: the whole sequence, or the one malformed byte
    bool wellFormed = false;
};

// The character that starts at bytes[at] (at < bytes.size()); a malformed or cut sequence reads as
// its first byte alone, so a walk over any bytes always moves on.
Utf8Char DecodeUtf8At(std::string_view bytes, std::size_t at);

// Whether bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// bytes with every byte that does not start a well-formed sequence replaced by U+FFFD; well-formed
// text comes back unchanged.
std::string ValidUtf8(std::string_view bytes);

}  // namespace kiboro
