/*
 * Reduces addresses to comparable origins through core's URL parser, and writes them back through
 * the same Url type.
 */
#include "order/UrlOrigin.h"

#include "core/Url.h"

namespace kiboro::order {

std::optional<UrlOrigin> ParseOrigin(std::string_view address) {
    const core::Result<core::Url> url = core::ParseUrl(address);
    if (!url) return std::nullopt;
    return UrlOrigin{url->scheme, url->host, url->EffectivePort()};
}

std::string OriginText(const UrlOrigin& origin) {
    core::Url url;
    url.scheme = origin.scheme;
    url.host = origin.host;
    url.port = origin.port;
    return url.Origin();
}

bool SameOrigin(std::string_view address, std::string_view origin) {
    const auto a = ParseOrigin(address);
    const auto b = ParseOrigin(origin);
    // An address that does not parse matches nothing, not even an identical text.
    return a && b && *a == *b;
}

}  // namespace kiboro::order
