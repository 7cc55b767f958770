#pragma once
// Opening a web address with the user's web browser: the one way every window does it.

#include <string>

namespace kiboro {

// Opens an address with the user's web browser when it begins with "http://" or "https://" (letter
// case ignored); any other text is never handed on. Returns whether it was handed on.
bool OpenWebAddress(const std::string& url);

}  // namespace kiboro
