// The address parser over arbitrary bytes, absolute and relative to a page: what it accepts is an
// address a request can name as it stands, reads back to itself, and is read alike by every layer
// that reads addresses (the HTTP client, the origin checks, the endpoint hosts).
//
// Input: the first byte picks the page a relative address is read on; the rest is the address.

#include <array>
#include <string_view>

#include "FuzzCheck.h"
#include "core/Endpoints.h"
#include "core/Url.h"
#include "net/HttpUrl.h"
#include "order/UrlOrigin.h"

using kiboro::core::Result;
using kiboro::core::Url;
using kiboro::fuzz::Require;

namespace {

bool Printable(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return false;
    }
    return true;
}

void CheckAddress(const Url& url) {
    Require(url.scheme == "http" || url.scheme == "https", "only http and https addresses are read");
    Require(!url.host.empty() && Printable(url.host), "a host is printable ASCII");
    for (const char c : url.host) Require(c < 'A' || c > 'Z', "a host is in lower case");
    if (url.host.front() == '[') {
        Require(url.host.back() == ']', "an IPv6 address stands in brackets");
    } else {
        Require(url.host.find_first_of("/\\?#@:[]%") == std::string::npos,
                "a name holds nothing that ends it");
    }
    Require(!url.port || (*url.port >= 0 && *url.port <= 65535), "a port is 0 to 65535");
    const std::string target = url.Target();
    Require(target.front() == '/' && Printable(target), "a request target is printable ASCII from /");
    Require(target.find('#') == std::string::npos, "a request target has no fragment");
    Require(!url.fragment || Printable(*url.fragment), "a fragment is printable ASCII");

    // Written out and read again, the address is the same.
    const std::string text = url.Origin() + target + (url.fragment ? "#" + *url.fragment : "");
    const Result<Url> again = kiboro::core::ParseUrl(text);
    Require(again.has_value(), "an address as written reads back");
    Require(again->scheme == url.scheme && again->host == url.host &&
                again->EffectivePort() == url.EffectivePort() && again->Target() == target &&
                again->fragment == url.fragment,
            "an address as written reads back to itself");
}

void CheckLayersAgree(std::string_view text) {
    const Result<Url> url = kiboro::core::ParseUrl(text);
    const Result<kiboro::net::HttpUrl> http = kiboro::net::ParseHttpUrl(text);
    const bool fetched = url && url->scheme == "http" && url->EffectivePort() != 0;
    Require(http.has_value() == fetched, "the HTTP client fetches an address exactly when it is plain http");
    if (http) {
        Require(
            http->host == url->host && http->port == url->EffectivePort() && http->target == url->Target(),
            "the HTTP client requests what the parser reads");
    }
    const auto origin = kiboro::order::ParseOrigin(text);
    Require(origin.has_value() == url.has_value(),
            "the origin checks read an address exactly when the parser does");
    if (!url) return;
    Require(origin->host == url->host && origin->port == url->EffectivePort(), "the origin is the parser's");
    Require(kiboro::core::IsOnHost(text, url->HostAndPort()), "an address is on the host the parser reads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text = kiboro::fuzz::Bytes(data + 1, size - 1);

    const Result<Url> url = kiboro::core::ParseUrl(text);
    Require(url || !url.error().reason.empty(), "a refused address says why");
    if (url) CheckAddress(*url);
    CheckLayersAgree(text);

    static const std::array<std::string_view, 3> kPages = {
        "http://a.example/dir/page?q=1#f", "https://[::1]:8443/", "http://127.0.0.1:8123/a/b/c/"};
    const Result<Url> page = kiboro::core::ParseUrl(kPages[data[0] % kPages.size()]);
    Require(page.has_value(), "the pages parse");
    const Result<Url> relative = kiboro::core::ParseUrl(text, *page);
    if (relative) CheckAddress(*relative);
    return 0;
}
