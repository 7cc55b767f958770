#pragma once
// Marketplace and maker addresses. The build defaults are the real marketplace hosts; an endpoints
// file (INI, section [Endpoints], keys named as the fields) replaces any of them at run time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::core {

// A host whose pages the marketplace serves under one scheme. The rules that look for the host in
// an address or a form's target take host, which finds it under either scheme (and BooksHost inside
// an encoded address); the rules that name the scheme take Origin().
struct HostOrigin {
    std::string scheme;  // "http" or "https"
    std::string host;    // as the address parser writes it, with the port when it is not the scheme's
                         // default: "books.localhost:8123"

    // "http://books.rakuten.co.jp"; empty when host is.
    std::string Origin() const;

    friend bool operator==(const HostOrigin&, const HostOrigin&) = default;
};

// The keys ItemHost, OrderStepHost, AskStepHost and ReserveStepHost name a host, written as an
// address's host is, with ":port" when the port is not the scheme's default.
struct Endpoints {
    std::string ItemHost;
    HostOrigin BooksHost;   // the book store's item pages: plain http on the real store
    std::string LoginHost;  // a full origin: scheme, host and port when not the default
    std::string OrderStepHost;
    HostOrigin BooksStepHost;  // the book store's order pages: https on the real store
    std::string AskStepHost;
    std::string ReserveStepHost;
    std::string MarketDomain;          // with its leading dot
    std::string AffiliateRedirectUrl;  // ends in "?url="; empty: orders start at the item address
    std::string HomePageUrl;
    std::string VersionFileUrl;
    std::string DownloadPageUrl;
    std::string TimeServer;  // the SNTP server the clock is measured against: "host:port"
    // Today's pages: the login application and the basket application, full origins as LoginHost.
    std::string AccountLoginHost;
    std::string CartStepHost;
};

// A host and a UDP or TCP port.
struct HostPort {
    std::string host;  // a name or an address; an IPv6 address without its brackets
    std::uint16_t port = 0;

    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// "host:port" or "[IPv6 address]:port", the port 1 to 65535 in decimal digits; std::nullopt for
// anything else (no port, a host with a colon outside brackets, a path or spaces).
std::optional<HostPort> ParseHostPort(std::string_view text);

Endpoints DefaultEndpoints();

// Whether address, an absolute http or https address, is on host, the value of a key that names a
// host: the same host as the address parser reads both, and the same port, where a host written
// without a port stands for the default port of the address's scheme. The address is parsed, never
// searched: "https://evil.example/?basket.example" is not on "basket.example". An empty host, or
// one that is not a bare host, is on no address.
bool IsOnHost(std::string_view address, std::string_view host);

// Replaces the fields whose keys stand in section [Endpoints] of file (names compared without
// regard to case); the others keep their values. The keys that name a host take a bare host (empty:
// the rules that look for it find nothing). BooksHost and BooksStepHost take an origin
// ("https://books-step.localhost:8124", a closing "/" allowed) or a bare host, which keeps the scheme
// the field has (the defaults': http for BooksHost, https for BooksStepHost); either is kept as the
// address parser reads it. AccountLoginHost and CartStepHost take an http or https origin (a
// closing "/" allowed), kept as "scheme://host[:port]". TimeServer takes what ParseHostPort takes. A file
// that cannot be read, or a value of these keys of another shape, is an error, and then endpoints is left
// unchanged.
MaybeError LoadEndpoints(const std::filesystem::path& file, Endpoints& endpoints);

}  // namespace kiboro::core
