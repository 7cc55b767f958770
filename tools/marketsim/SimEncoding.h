#pragma once
// Byte helpers of the simulator: EUC-JP for its pages, percent-encoding for its hidden values and
// the form bodies it receives. Written apart from the product's own helpers on purpose: the
// simulator stands in for the marketplace, so a fault in the product's encoding must not be
// mirrored here and cancel out.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kiboro::marketsim {

// UTF-8 to EUC-JP (the Windows variant, so U+FF5E "～" becomes A1C1). A character that has no
// EUC-JP form becomes "?".
std::string Utf8ToEucJp(std::string_view utf8);

// EUC-JP to UTF-8; nothing when the bytes are not valid EUC-JP.
std::optional<std::string> EucJpToUtf8(std::string_view euc);

// Text for the request log, which must be valid UTF-8: ASCII as it stands, then EUC-JP (what the
// browser posts from our pages), then UTF-8; anything else with its high bytes as %XX escapes.
std::string ToLogText(std::string_view bytes);

// Every byte except ASCII letters, digits and "-._" as %XX with upper-case digits.
std::string PercentEncode(std::string_view bytes);

// "+" becomes a space and %XX a byte; a "%" without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view text);

// An application/x-www-form-urlencoded text (a query or a form body) as name -> decoded value;
// the first of repeated names wins.
using FormFields = std::map<std::string, std::string>;
FormFields ParseUrlEncoded(std::string_view text);

}  // namespace kiboro::marketsim
