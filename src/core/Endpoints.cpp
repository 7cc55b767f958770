#include "core/Endpoints.h"

#include <string_view>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/Url.h"

namespace kiboro::core {
namespace {

struct TextKey {
    std::string_view key;
    std::string Endpoints::*field;
    enum Shape { Any, Host, Origin };
    Shape shape = Any;  // Host: the value names a host; Origin: an http or https origin
};

struct OriginKey {
    std::string_view key;
    HostOrigin Endpoints::*field;
};

constexpr TextKey kTextKeys[] = {
    {"ItemHost", &Endpoints::ItemHost, TextKey::Host},
    {"LoginHost", &Endpoints::LoginHost},
    {"OrderStepHost", &Endpoints::OrderStepHost, TextKey::Host},
    {"AskStepHost", &Endpoints::AskStepHost, TextKey::Host},
    {"ReserveStepHost", &Endpoints::ReserveStepHost, TextKey::Host},
    {"AccountLoginHost", &Endpoints::AccountLoginHost, TextKey::Origin},
    {"CartStepHost", &Endpoints::CartStepHost, TextKey::Origin},
    {"MarketDomain", &Endpoints::MarketDomain},
    {"AffiliateRedirectUrl", &Endpoints::AffiliateRedirectUrl},
    {"HomePageUrl", &Endpoints::HomePageUrl},
    {"VersionFileUrl", &Endpoints::VersionFileUrl},
    {"DownloadPageUrl", &Endpoints::DownloadPageUrl},
};

constexpr OriginKey kOriginKeys[] = {
    {"BooksHost", &Endpoints::BooksHost},
    {"BooksStepHost", &Endpoints::BooksStepHost},
};

constexpr std::string_view kSection = "Endpoints";
constexpr std::string_view kTimeServerKey = "TimeServer";

// The host part of host and port: something, and nothing that would end the host part of an
// address (a path, query, fragment or user information) or that no address holds.
bool IsHost(std::string_view host) {
    if (host.empty()) return false;
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\')
            return false;
    }
    return true;
}

// address when it names a host and nothing more (a closing "/" allowed): no user information, path,
// query or fragment.
std::optional<Url> BareAddress(std::string_view address) {
    Result<Url> url = ParseUrl(address);
    if (!url || url->userInfo || url->path != "/" || url->query || url->fragment) return std::nullopt;
    return std::move(url).value();
}

// A bare host, read under scheme.
std::optional<Url> BareHost(std::string_view host, std::string_view scheme) {
    return BareAddress(std::string(scheme) + "://" + std::string(host));
}

// "http://host" or "https://host/"; a value without "://" is taken as the host, as the other host
// keys are, and keeps origin's scheme. False for an origin of another scheme or of more than a host,
// and then origin is unchanged.
bool ParseHostOrigin(std::string_view value, HostOrigin& origin) {
    const std::optional<Url> url =
        value.find("://") == std::string_view::npos ? BareHost(value, origin.scheme) : BareAddress(value);
    if (!url) return false;
    origin = HostOrigin{url->scheme, url->HostAndPort()};
    return true;
}

bool IsDecimalPort(std::string_view digits, std::uint16_t& port) {
    // Five digits at most, so the value cannot overflow before it is checked.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<HostPort> ParseHostPort(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        // Brackets hold an IPv6 address, which has colons; no further bracket inside.
        if (host.find(':') == std::string_view::npos || host.find_first_of("[]") != std::string_view::npos)
            return std::nullopt;
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        // An IPv6 address without brackets: where it ends and the port starts is a guess.
        return std::nullopt;
    }
    HostPort out;
    if (!IsHost(host) || !IsDecimalPort(text.substr(colon + 1), out.port)) return std::nullopt;
    out.host = std::string(host);
    return out;
}

std::string HostOrigin::Origin() const { return host.empty() ? std::string() : scheme + "://" + host; }

bool IsOnHost(std::string_view address, std::string_view host) {
    if (host.empty()) return false;
    const std::optional<Url> endpoint = BareHost(host, "http");
    const Result<Url> url = ParseUrl(address);
    return endpoint && url && url->host == endpoint->host &&
           url->EffectivePort() == endpoint->port.value_or(url->DefaultPort());
}

Endpoints DefaultEndpoints() {
    Endpoints e;
    e.ItemHost = "item.rakuten.co.jp";
    e.BooksHost = {"http", "books.rakuten.co.jp"};
    e.LoginHost = "https://grp01.id.rakuten.co.jp";
    e.OrderStepHost = "basket.step.rakuten.co.jp";
    e.BooksStepHost = {"https", "books.step.rakuten.co.jp"};
    e.AskStepHost = "ask.step.rakuten.co.jp";
    e.ReserveStepHost = "reserve.step.rakuten.co.jp";
    e.MarketDomain = ".rakuten.co.jp";
    // Empty: an order starts at the item address itself.
    e.AffiliateRedirectUrl = "";
    // The project's own addresses, set here and nowhere else.
    e.HomePageUrl = "https://kiboro.example/";
    e.VersionFileUrl = "http://kiboro.example/kiboro/version.txt";
    e.DownloadPageUrl = "https://kiboro.example/kiboro/download.html";
    // Japan's national time service: the order seconds are seconds of Japanese time.
    e.TimeServer = "ntp.nict.jp:123";
    e.AccountLoginHost = "https://login.account.rakuten.com";
    e.CartStepHost = "https://cart.step.rakuten.co.jp";
    return e;
}

MaybeError LoadEndpoints(const std::filesystem::path& file, Endpoints& endpoints) {
    FileContents contents = ReadFileIfExists(file);
    if (contents.error) return contents.error;
    if (!contents.exists) return Error{"Cannot read \"" + file.string() + "\": no such file."};
    const IniDocument doc = IniDocument::Parse(std::move(contents.bytes));
    Endpoints loaded = endpoints;
    for (const TextKey& k : kTextKeys) {
        auto value = doc.Get(kSection, k.key);
        if (!value) continue;
        if (k.shape == TextKey::Host && !value->empty() && !BareHost(*value, "http")) {
            return Error{"Cannot use \"" + file.string() + "\": " + std::string(k.key) + "=" + *value +
                         " is not a host."};
        }
        if (k.shape == TextKey::Origin) {
            const std::optional<Url> origin =
                value->find("://") == std::string::npos ? std::nullopt : BareAddress(*value);
            if (!origin) {
                return Error{"Cannot use \"" + file.string() + "\": " + std::string(k.key) + "=" + *value +
                             " is not an http or https origin."};
            }
            *value = HostOrigin{origin->scheme, origin->HostAndPort()}.Origin();
        }
        loaded.*k.field = std::move(*value);
    }
    for (const OriginKey& k : kOriginKeys) {
        const auto value = doc.Get(kSection, k.key);
        if (value && !ParseHostOrigin(*value, loaded.*k.field)) {
            return Error{"Cannot use \"" + file.string() + "\": " + std::string(k.key) + "=" + *value +
                         " is neither a host nor an http or https origin."};
        }
    }
    if (auto value = doc.Get(kSection, kTimeServerKey)) {
        if (!ParseHostPort(*value)) {
            return Error{"Cannot use \"" + file.string() + "\": " + std::string(kTimeServerKey) + "=" +
                         *value + " is not a host and a port from 1 to 65535."};
        }
        loaded.TimeServer = std::move(*value);
    }
    endpoints = std::move(loaded);
    return std::nullopt;
}

}  // namespace kiboro::core
