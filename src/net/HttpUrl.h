#pragma once
// The parts of a plain-HTTP address that a GET needs, and how a redirect's "Location" is followed.

#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::net {

struct HttpUrl {
    std::string host;    // as written; an IPv6 literal keeps its brackets
    int port = 80;       // 80 when the address names none
    std::string target;  // the path ("/" when there is none) followed by the query, unchanged
};

// Accepts "http://" (scheme in any letter case) with a host, an optional port from 1 to 65535, and
// an optional path and query; drops user information and the fragment, which are never sent.
// Everything else fails: an empty address, https and every other scheme, a missing host, and a
// blank or control byte in the host, path or query (it would end the request line early); the
// reason then says why the address is not fetched.
Result<HttpUrl> ParseHttpUrl(std::string_view address);

// The value of the "Host" header: the host, with ":port" when the port is not 80.
std::string HostHeader(const HttpUrl& url);

// The address a redirect leads to. A location with a scheme is a full address and stands as it is;
// one beginning with "/" replaces the path and query of current; any other replaces the last
// segment of the current path (and the query).
std::string ResolveLocation(const HttpUrl& current, std::string_view location);

}  // namespace kiboro::net
