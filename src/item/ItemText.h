#pragma once
// Small CP932 text steps shared by the item address rules and the item page reader.

#include <string>
#include <string_view>

namespace kiboro::item_text {

// Every occurrence of from replaced by to, left to right, never inside a double-byte character.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Whether text holds an endpoint value. An endpoint left empty matches nothing; an empty needle
// would otherwise match every address.
bool ContainsEndpoint(std::string_view text, std::string_view endpoint);

}  // namespace kiboro::item_text
