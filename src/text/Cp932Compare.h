#pragma once
// Ordering of CP932 texts as multibyte strings of the code page: character by character, where a
// double-byte character counts as one value, lead byte x 256 + trail byte, and every other byte as
// its own value. Half-width katakana (0xA1 to 0xDF) thus come after ASCII and before every
// double-byte character, which a byte-wise comparison gets wrong (0xB1 would follow 0x83 0x41).

#include <string_view>

namespace kiboro {

// Negative when a sorts before b, 0 when they are equal, positive when a sorts after b. A text that
// is the start of the other sorts first. A lead byte cut off at the end counts as a character of
// its own byte value.
int CompareCp932(std::string_view a, std::string_view b);

}  // namespace kiboro
