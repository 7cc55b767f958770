#pragma once
// ASCII letter case and hexadecimal digits, for protocol texts (addresses, JSON, INI keys) where
// only ASCII carries meaning and every other byte passes unchanged.

#include <string_view>

namespace kiboro {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits by value, for writing hexadecimal numbers and escapes.
inline constexpr std::string_view kHexDigitsUpper = "0123456789ABCDEF";
inline constexpr std::string_view kHexDigitsLower = "0123456789abcdef";

}  // namespace kiboro
