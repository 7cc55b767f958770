#include "item/ItemUrl.h"

#include "item/ItemText.h"
#include "text/Cp932.h"
#include "text/UrlEncode.h"

namespace kiboro {

using item_text::ContainsEndpoint;
using item_text::ReplaceAll;

std::string NormalizeItemUrl(std::string_view url, const core::Endpoints& endpoints) {
    std::string address(url);
    if (ContainsEndpoint(address, endpoints.BooksHost.host) && !ContainsCp932(address, "/item/")) {
        // "/" (0x2F) is never the trail byte of a double-byte character, so a byte search is exact.
        std::string trimmed = address;
        std::size_t slash = trimmed.rfind('/');
        if (slash != std::string::npos && slash + 1 == trimmed.size()) {
            trimmed.pop_back();
            slash = trimmed.rfind('/');
        }
        // Without a further "/" the address is left as it came, closing "/" included.
        if (slash != std::string::npos) address = trimmed.insert(slash, "/item");
    }
    if (!endpoints.ItemHost.empty()) {
        const std::string bookPath = endpoints.ItemHost + "/book";
        if (ContainsCp932(address, bookPath + "/"))
            address = ReplaceAll(address, bookPath, endpoints.BooksHost.host + "/rb/item");
    }
    return address;
}

std::optional<std::string> ExtractDroppedUrl(std::string_view dropped, const core::Endpoints& endpoints) {
    // Folding keeps every character's byte length, so positions in the copy are positions in the text.
    const std::string lower = ToLowerCp932(dropped);
    if (endpoints.MarketDomain.empty() || !ContainsCp932(lower, endpoints.MarketDomain + "/"))
        return std::nullopt;
    for (std::string_view key : {std::string_view("r2="), std::string_view("redirect=")}) {
        const std::size_t at = FindCp932(lower, key);
        if (at != std::string_view::npos)
            return CURLEncode().Decode(std::string(dropped.substr(at + key.size())));
    }
    return std::string(dropped);
}

}  // namespace kiboro
