#include "order/UrlOrigin.h"

#include <charconv>

namespace kiboro::order {

namespace {

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int DefaultPort(std::string_view scheme) { return scheme == "http" ? 80 : 443; }

}  // namespace

std::optional<UrlOrigin> ParseOrigin(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    UrlOrigin origin;
    origin.scheme = LowerAscii(address.substr(0, colon));
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    origin.port = DefaultPort(origin.scheme);
    std::string_view rest = address.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    // Browsers treat a backslash like a slash in http(s) addresses; so does this parser, so that
    // "https://evil\@login.example" is read as host "evil".
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // A trailing dot names the same host ("login.example." is "login.example").
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return std::nullopt;
    origin.host = LowerAscii(host);
    if (!port.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return std::nullopt;
        }
        origin.port = value;
    }
    return origin;
}

std::string OriginText(const UrlOrigin& origin) {
    std::string text = origin.scheme + "://" + origin.host;
    if (origin.port != DefaultPort(origin.scheme)) text += ":" + std::to_string(origin.port);
    return text;
}

bool SameOrigin(std::string_view address, std::string_view origin) {
    const auto a = ParseOrigin(address);
    const auto b = ParseOrigin(origin);
    return a && b && *a == *b;
}

}  // namespace kiboro::order
