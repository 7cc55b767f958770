#pragma once
// Rules that prepare an item address before the item page reader loads it. Texts are CP932 bytes.

#include <optional>
#include <string>
#include <string_view>

#include "core/Endpoints.h"

namespace kiboro {

// Rewrites book-store addresses that do not lead to the item page into the form that does:
// BooksHost addresses without "/item/" get "/item" before their last "/" (a closing "/" is dropped
// first), and ItemHost + "/book" becomes BooksHost + "/rb/item". Any other address passes unchanged.
std::string NormalizeItemUrl(std::string_view url, const core::Endpoints& endpoints);

// The address to add for a dropped link, or std::nullopt when the text is no marketplace address
// (its lower-case copy holds no MarketDomain followed by "/"). An address carried behind "r2=" or,
// failing that, "redirect=" is cut out of the dropped text (case kept) and percent-decoded; the rest
// of the query after the key goes with it.
std::optional<std::string> ExtractDroppedUrl(std::string_view dropped, const core::Endpoints& endpoints);

}  // namespace kiboro
