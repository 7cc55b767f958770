#include "net/HttpUrl.h"

#include <algorithm>
#include <charconv>

#include "text/Cp932.h"

namespace kiboro::net {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks and control bytes would split or end the request line or the "Host" header line.
bool HasBlankOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// RFC 3986 scheme: a letter followed by letters, digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view address) {
    if (address.empty() || !IsAsciiAlpha(address[0])) return false;
    for (char c : address.substr(1)) {
        if (c == ':') return true;
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

}  // namespace

Result<HttpUrl> ParseHttpUrl(std::string_view address) {
    if (address.empty()) return Error{"The address is empty."};
    address = address.substr(0, address.find('#'));
    constexpr std::string_view kScheme = "http://";
    if (!StartsWithIgnoreCase(address, kScheme)) {
        if (StartsWithIgnoreCase(address, "https:")) return Error{"https addresses are not fetched."};
        return Error{"The address is not a plain http address."};
    }
    std::string_view rest = address.substr(kScheme.size());
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view target = rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Error{"The address has a malformed host."};
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Error{"The address has a malformed host."};
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host == "[]") return Error{"The address names no host."};
    if (HasBlankOrControl(host)) return Error{"The address has a malformed host."};

    HttpUrl url;
    url.host = std::string(host);
    if (!port.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return Error{"The address has a malformed port."};
        }
        url.port = value;
    }
    if (HasBlankOrControl(target)) return Error{"The address holds a blank or a control character."};
    url.target = target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
    return url;
}

std::string HostHeader(const HttpUrl& url) {
    return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

std::string ResolveLocation(const HttpUrl& current, std::string_view location) {
    if (HasScheme(location)) return std::string(location);
    std::string target;
    if (!location.empty() && location.front() == '/') {
        target = location;
    } else {
        const std::string_view path = std::string_view(current.target).substr(0, current.target.find('?'));
        target = std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
    }
    return "http://" + current.host + ":" + std::to_string(current.port) + target;
}

}  // namespace kiboro::net
