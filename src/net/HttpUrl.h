#pragma once
// The parts of a plain-HTTP address that a GET needs, and how a redirect's "Location" is followed.
// Addresses are read by core's parser, as the browser engine reads them.

#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::net {

struct HttpUrl {
    std::string host;    // as the parser writes it; an IPv6 address in brackets
    int port = 80;       // 80 when the address names none
    std::string target;  // the path and query, percent-encoded: no blank or control byte
};

// An absolute http address (any letter case) with a host and a port from 1 to 65535; user
// information and the fragment are never sent. Everything else fails, https and every other scheme
// included; the reason then says why the address is not fetched.
core::Result<HttpUrl> ParseHttpUrl(std::string_view address);

// The value of the "Host" header: the host, with ":port" when the port is not 80.
std::string HostHeader(const HttpUrl& url);

// The address a redirect from current leads to, read as a browser reads a location on that page
// (a full address, "/path", "path", "//host/path", ...), with the checks of ParseHttpUrl.
core::Result<HttpUrl> ResolveLocation(const HttpUrl& current, std::string_view location);

}  // namespace kiboro::net
