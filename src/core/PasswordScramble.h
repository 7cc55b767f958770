#pragma once
// The reversible disguise of the member password in the settings file. It only keeps the password
// from being read at a glance; it is no encryption.

#include <string>
#include <string_view>

namespace kiboro::core {

// n bytes -> 4n lower-case hex digits: the low digits of the bytes at the even positions of the first
// half in byte order, the high digits at the odd positions of the second half in reverse order, filler
// digits from a fixed-seed generator elsewhere. The same password always gives the same text.
std::string ScramblePassword(std::string_view password);

// Reads only the digit positions (either letter case); characters beyond 4 * (length / 4) are
// ignored, a pair that does not start with a hex digit or reads as 0 gives no byte.
std::string UnscramblePassword(std::string_view scrambled);

}  // namespace kiboro::core
