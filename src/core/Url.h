#pragma once
// http and https addresses, parsed as browsers parse them (the URL standard's parser for these two
// schemes), so that kiboro reads every address as the browser engine that loads it does: the host
// a form posts to, the origin credentials may go to, the server a fetch reaches.
//
// What browsers do and this parser does too: blanks and control bytes around the address are
// dropped, tabs and line breaks anywhere; "\" is "/"; any number of slashes may follow the scheme
// ("http:/a", "http:\\a", "http:a"); user information ends at the last "@" before the host; the
// host is percent-decoded and lower-cased, numbers such as "0x7f.1" are IPv4 addresses and IPv6
// addresses are written in their shortest form; the port may have leading zeros; "." and ".."
// segments are resolved; blanks, quotes, control bytes and bytes above 0x7F are percent-encoded in
// the path and query. The one difference: a host with bytes above 0x7F (after percent-decoding) is
// refused, where a browser maps international names to ASCII; no marketplace host has one.

#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::core {

struct Url {
    std::string scheme;                // "http" or "https"
    bool userInfo = false;             // the address names a user (and password) before its host
    std::string host;                  // a lower-case name, a dotted IPv4 address or "[IPv6 address]"
    std::optional<int> port;           // 0 to 65535, as written (a default port too); none when not written
    std::string path = "/";            // from "/", percent-encoded
    std::optional<std::string> query;  // after "?", percent-encoded
    std::optional<std::string> fragment;  // after "#"

    int DefaultPort() const { return scheme == "https" ? 443 : 80; }
    int EffectivePort() const { return port.value_or(DefaultPort()); }
    // The host, with ":port" when the port is not the scheme's default.
    std::string HostAndPort() const;
    // "scheme://" and HostAndPort().
    std::string Origin() const;
    // The path and, after "?", the query: what a request for the address names.
    std::string Target() const;
};

// text as an absolute address; why not when it is none (another scheme, no host, a malformed host
// or port).
Result<Url> ParseUrl(std::string_view text);
// text as an address found on the page at base: a relative one ("/x", "x", "?q", "//host/x")
// resolved against base, an absolute one as ParseUrl reads it.
Result<Url> ParseUrl(std::string_view text, const Url& base);

}  // namespace kiboro::core
