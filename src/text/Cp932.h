#pragma once
// Byte helpers for CP932 text, and the bridge to UTF-8 used at the Qt and JSON edges.

#include <string>
#include <string_view>

namespace kiboro {

bool IsCp932LeadByte(unsigned char byte);

// Position of needle in haystack at or after from, never inside a double-byte character;
// std::string_view::npos when absent. An empty needle is found at from.
std::size_t FindCp932(std::string_view haystack, std::string_view needle, std::size_t from = 0);
bool ContainsCp932(std::string_view haystack, std::string_view needle);

// Equal when the bytes match with ASCII letters compared without regard to case.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Lower-case copy: ASCII letters and the double-byte letters of CP932 (full-width Latin, Greek,
// Cyrillic) folded, every other byte unchanged.
std::string ToLowerCp932(std::string_view text);

// Conversions through iconv. Bytes that cannot be converted become "?" (U+FFFD never appears in CP932).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace kiboro
