#include "net/HttpUrl.h"

#include "core/Url.h"

namespace kiboro::net {

namespace {

Result<HttpUrl> FromUrl(const Result<Url>& url) {
    if (!url) return url.error();
    if (url->scheme != "http") return Error{"https addresses are not fetched."};
    // Port 0 is an address, but no server can be reached there.
    if (url->EffectivePort() == 0) return Error{"The address has a malformed port."};
    return HttpUrl{url->host, url->EffectivePort(), url->Target()};
}

}  // namespace

Result<HttpUrl> ParseHttpUrl(std::string_view address) {
    if (address.empty()) return Error{"The address is empty."};
    return FromUrl(ParseUrl(address));
}

std::string HostHeader(const HttpUrl& url) {
    return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

Result<HttpUrl> ResolveLocation(const HttpUrl& current, std::string_view location) {
    Url base;
    base.scheme = "http";
    base.host = current.host;
    base.port = current.port;
    const std::size_t question = current.target.find('?');
    base.path = current.target.substr(0, question);
    if (question != std::string::npos) base.query = current.target.substr(question + 1);
    return FromUrl(ParseUrl(location, base));
}

}  // namespace kiboro::net
