#pragma once

#include <string>
#include <string_view>

namespace kiboro {

// The document's text (UTF-8) in the document's own character set, as the engine names it
// ("EUC-JP", "Shift_JIS", "UTF-8", ...). Characters the set cannot hold become numeric character
// references, as a browser writes them; an unknown set leaves the UTF-8 bytes unchanged.
std::string EncodeDocumentText(std::string_view utf8, std::string_view characterSet);

}  // namespace kiboro
