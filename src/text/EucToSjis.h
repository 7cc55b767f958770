#pragma once

#include <string>
#include <string_view>

namespace kiboro {

// EUC-JP bytes to Shift_JIS (CP932) bytes by the JIS X 0208 rule; never reads past the input.
std::string ConvertEucToSjis(std::string_view euc);

}  // namespace kiboro
