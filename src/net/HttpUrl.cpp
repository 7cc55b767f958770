/*
 * Narrows what core's URL parser accepts to what a plain-HTTP GET can use. First addresses and
 * redirect locations end in the same checks, so a redirect cannot lead to https or port 0 either.
 */
#include "net/HttpUrl.h"

#include "core/Url.h"

namespace kiboro::net {

namespace {

core::Result<HttpUrl> FromUrl(const core::Result<core::Url>& url) {
    if (!url) return url.error();
    if (url->scheme != "http") return core::Error{"https addresses are not fetched."};
    // Port 0 is an address, but no server can be reached there.
    if (url->EffectivePort() == 0) return core::Error{"The address has a malformed port."};
    return HttpUrl{url->host, url->EffectivePort(), url->Target()};
}

}  // namespace

core::Result<HttpUrl> ParseHttpUrl(std::string_view address) {
    if (address.empty()) return core::Error{"The address is empty."};
    return FromUrl(core::ParseUrl(address));
}

std::string HostHeader(const HttpUrl& url) {
    return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

core::Result<HttpUrl> ResolveLocation(const HttpUrl& current, std::string_view location) {
    core::Url base;
    base.scheme = "http";
    base.host = current.host;
    base.port = current.port;
    // For "/a?b=c" question is 2, which gives the path "/a" and the query "b=c". Without a
    // question mark, npos makes substr take the whole target.
    const std::size_t question = current.target.find('?');
    base.path = current.target.substr(0, question);
    if (question != std::string::npos) base.query = current.target.substr(question + 1);
    return FromUrl(core::ParseUrl(location, base));
}

}  // namespace kiboro::net
