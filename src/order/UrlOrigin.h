#pragma once
// The origin (scheme, host, port) of an absolute http or https address, for the checks that decide
// where credentials may go. Addresses are parsed (by core's parser, as the browser engine parses
// them), never searched: "https://a.example.evil" or "https://evil/?a.example" must not pass for
// "https://a.example".

#include <optional>
#include <string>
#include <string_view>

namespace kiboro::order {

struct UrlOrigin {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // as the parser writes it: lower case, an IPv6 address in brackets
    int port = 0;        // the scheme's default port when none is written

    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute http(s) address; nullopt for any other scheme, a relative address, an
// empty or malformed host or a malformed port. User information before "@" is not part of the host.
std::optional<UrlOrigin> ParseOrigin(std::string_view address);

// "scheme://host", with ":port" when the port is not the scheme's default.
std::string OriginText(const UrlOrigin& origin);

// True when both addresses parse and their origins are the same.
bool SameOrigin(std::string_view address, std::string_view origin);

}  // namespace kiboro::order
