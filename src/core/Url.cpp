/*
 * Turns address text into a Url whose parts are already normalised, or into one of the fixed
 * errors below. Parse trims the text, splits off the scheme and hands the rest to ParseRelative
 * when it leans on a base page, otherwise to ParseAuthority. ParseAuthority settles host and port
 * before any path is read, so a malformed host stops the work early. The helpers mostly pass views
 * into the trimmed copy that Parse holds, while the Url owns its strings. HostAndPort, Origin and
 * Target then just join finished fields.
 */
#include "core/Url.h"

#include <array>
#include <cstdint>
#include <vector>

#include "text/Ascii.h"
#include "text/Cp932.h"

namespace kiboro::core {
namespace {

const Error kNotHttp{"The address is not an absolute http or https address."};
const Error kNoHost{"The address names no host."};
const Error kBadHost{"The address has a malformed host."};
const Error kBadPort{"The address has a malformed port."};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A backslash separates like a slash before and inside the path. The query and fragment do not ask
// this function, so a backslash stays there as written.
bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Blanks and control bytes around the address go, tabs and line breaks inside it too.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    for (const char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// The scheme before ":", lower-cased; none when the text does not begin with one.
std::optional<std::string> SchemeOf(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return std::nullopt;
    std::string scheme;
    for (const char c : text) {
        if (c == ':') return scheme;
        // A "/" that comes before the colon ends up here, so the relative "a/b:c" has no scheme.
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += AsciiLower(c);
    }
    return std::nullopt;
}

// --- hosts ---

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Incomplete or non-hexadecimal escapes stay as written: "%4" and "%zz" are kept, "%41"
        // becomes "A". The text is decoded once, so "%2541" gives "%41", and ParseHost refuses the
        // "%" that is left.
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Bytes no domain holds: control bytes, blanks and the characters that end or split a host.
bool IsForbiddenInDomain(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes below
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return true;
    constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
    return kForbidden.find(c) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; none when it is not a
// number. Values beyond what any address holds are cut down to 2^32, which is refused all the same.
std::optional<std::uint64_t> Ipv4Number(std::string_view text) {
    // An empty part, as in "1..2", is no number. "0x" without digits is one: its value stays 0.
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        // "010" is octal and gives 8, while "08" is none because 8 is no octal digit. A lone "0"
        // stays decimal.
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = radix == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0 || digit >= radix) return std::nullopt;
        // Cutting down at each digit keeps the product within 64 bits however long the text is: it
        // is at most 2^32 * 16 + 15.
        value = std::min<std::uint64_t>(value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit),
                                        std::uint64_t{1} << 32);
    }
    return value;
}

// Empty parts are kept, so there is at least one part and callers may use back() unchecked: "a."
// gives "a" and "". The parts are views, so the characters behind text must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// Whether the last label is a number, which makes the whole host an IPv4 address.
bool EndsInANumber(std::string_view domain) {
    std::vector<std::string_view> labels = Split(domain, '.');
    // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
    if (labels.back().empty()) {
        if (labels.size() == 1) return false;
        labels.pop_back();
    }
    const std::string_view last = labels.back();
    bool digits = !last.empty();
    for (const char c : last) digits = digits && IsDigit(c);
    return digits || Ipv4Number(last).has_value();
}

Result<std::string> Ipv4Address(std::string_view domain) {
    std::vector<std::string_view> parts = Split(domain, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return kBadHost;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> number = Ipv4Number(part);
        if (!number) return kBadHost;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return kBadHost;
    }
    // The limit is 2^8 with four parts, 2^24 with two and 2^32 with one. The value that Ipv4Number
    // cuts down to is therefore too large even for a single part.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return kBadHost;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// The eight pieces of an IPv6 address, or none when text is not one.
std::optional<std::array<std::uint16_t, 8>> Ipv6Pieces(std::string_view text) {
    // The zeros are needed: pieces skipped by "::" are not written later, and the IPv4 form builds
    // its pieces up from 0.
    std::array<std::uint16_t, 8> pieces{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Past the end this reads '\0', which is no digit, dot or colon, so the look-ahead below needs
    // no bounds checks.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < text.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            // The first colon of "::" was consumed with the piece before it. The "::" takes a
            // place of its own, so eight written pieces leave no room for one.
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && HexDigitValue(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(HexDigitValue(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || piece > 6) return std::nullopt;
            // The digits were just read as hexadecimal; going back lets them be read again as
            // decimal.
            p -= length;
            int numbersSeen = 0;
            while (p < text.size()) {
                if (numbersSeen > 0) {
                    if (at(p) != '.' || numbersSeen >= 4) return std::nullopt;
                    ++p;
                }
                if (!IsDigit(at(p))) return std::nullopt;
                std::optional<unsigned> number;
                while (IsDigit(at(p))) {
                    const auto digit = static_cast<unsigned>(at(p) - '0');
                    if (number == 0u) return std::nullopt;  // no leading zero
                    number = number.value_or(0) * 10 + digit;
                    if (*number > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: "192.168" gives 192 first, then 192 * 256 + 168 =
                // 0xC0A8.
                pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + *number);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++piece;
            }
            if (numbersSeen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", announces a piece that does not follow.
            if (p == text.size()) return std::nullopt;
        } else if (p < text.size()) {
            return std::nullopt;
        }
        pieces[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces written after "::" to the end. For "1::2:3" piece is 4 and compress 2,
        // so two swaps follow: 7 with 3, then 6 with 2. Pieces 1 to 5 are left as zeros.
        std::size_t swaps = piece - *compress;
        for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
            std::swap(pieces[piece], pieces[*compress + swaps - 1]);
    } else if (piece != 8) {
        return std::nullopt;
    }
    return pieces;
}

// The shortest form: lower-case hexadecimal, the first longest run of two or more zero pieces as "::".
std::string Ipv6Text(const std::array<std::uint16_t, 8>& pieces) {
    // Index 8 matches no piece, so without a run nothing is shortened. Starting the length at 1
    // keeps a single zero piece as "0", and the strict comparison below keeps the first of two
    // equal runs.
    std::size_t runStart = 8, runLength = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string text;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == runStart) {
            // After another piece one ":" is already there, so a second one completes the "::".
            text += i == 0 ? "::" : ":";
            i += runLength - 1;
            continue;
        }
        std::string piece;
        for (unsigned v = pieces[i];; v /= 16) {
            // The lowest digit comes first, so each goes in at the front. The exit test follows
            // the insertion, which lets a zero piece give "0".
            piece.insert(piece.begin(), kHexDigitsLower[v % 16]);
            if (v < 16) break;
        }
        text += piece;
        if (i != 7) text += ':';
    }
    return text;
}

Result<std::string> ParseHost(std::string_view text) {
    if (text.empty()) return kNoHost;
    if (text.front() == '[') {
        if (text.size() < 2 || text.back() != ']') return kBadHost;
        const auto pieces = Ipv6Pieces(text.substr(1, text.size() - 2));
        if (!pieces) return kBadHost;
        return "[" + Ipv6Text(*pieces) + "]";
    }
    // Decoding comes before the checks, so an escaped separator is judged as the byte it means:
    // "a%2Fb" is refused and "%41.com" becomes "a.com".
    std::string domain = PercentDecoded(text);
    for (char& c : domain) {
        // International names are not mapped to ASCII: none is a marketplace host.
        if (static_cast<unsigned char>(c) >= 0x80 || IsForbiddenInDomain(c)) return kBadHost;
        c = AsciiLower(c);
    }
    if (domain.empty()) return kNoHost;
    if (EndsInANumber(domain)) return Ipv4Address(domain);
    return domain;
}

// --- path, query and fragment ---

enum class EncodeSet { Path, Query, Fragment };

// "%" is not encoded in any set, so escapes already in the text are not encoded twice. A blank
// becomes "%20", and a character of several bytes gets one escape per byte.
void AppendEncoded(std::string& out, char c, EncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    bool encode = byte < 0x21 || byte > 0x7E || c == '"' || c == '<' || c == '>';
    if (set == EncodeSet::Fragment) encode = encode || c == '`';
    if (set == EncodeSet::Query) encode = encode || c == '#' || c == '\'';
    if (set == EncodeSet::Path)
        encode = encode || c == '#' || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    if (!encode) {
        out += c;
        return;
    }
    out += '%';
    out += kHexDigitsUpper[byte >> 4];
    out += kHexDigitsUpper[byte & 0xF];
}

bool IsSingleDot(std::string_view segment) { return segment == "." || EqualsIgnoreAsciiCase(segment, "%2e"); }

// ParsePath leaves "%2e" undecoded in its buffer, so the escaped spellings have to be matched here
// as well.
bool IsDoubleDot(std::string_view segment) {
    return segment == ".." || EqualsIgnoreAsciiCase(segment, ".%2e") ||
           EqualsIgnoreAsciiCase(segment, "%2e.") || EqualsIgnoreAsciiCase(segment, "%2e%2e");
}

// Needs a path that begins with "/". "/a/b" gives "a" and "b", and "/" gives one empty segment, so
// ParseRelative has a last segment to drop.
std::vector<std::string> SegmentsOf(std::string_view path) {
    std::vector<std::string> segments;
    for (const std::string_view segment : Split(path.substr(1), '/')) segments.emplace_back(segment);
    return segments;
}

// Adds the segments of text (up to "?" or "#", which it returns the position of) to segments, with
// "." and ".." resolved.
std::size_t ParsePath(std::string_view text, std::vector<std::string>& segments) {
    std::string buffer;
    for (std::size_t p = 0;; ++p) {
        const char c = p < text.size() ? text[p] : '\0';
        // The position marks the end, not the '\0' in c: a zero byte inside the text is encoded
        // like other control bytes.
        const bool end = p == text.size() || c == '?' || c == '#';
        if (!end && !IsSlash(c)) {
            AppendEncoded(buffer, c, EncodeSet::Path);
            continue;
        }
        if (IsDoubleDot(buffer)) {
            if (!segments.empty()) segments.pop_back();
            // When the dots end the path, the empty segment keeps the trailing slash: "a/b/.."
            // gives "/a/". A ".." at the root removes nothing.
            if (end) segments.emplace_back();
        } else if (IsSingleDot(buffer)) {
            if (end) segments.emplace_back();
        } else {
            segments.push_back(buffer);
        }
        buffer.clear();
        if (end) return p;
    }
}

std::string PathText(const std::vector<std::string>& segments) {
    std::string path;
    for (const std::string& segment : segments) path += "/" + segment;
    return path.empty() ? "/" : path;
}

// The query and the fragment from text, which begins with "?" or "#" or is empty.
void ParseQueryAndFragment(std::string_view text, Url& url) {
    const std::size_t hash = text.find('#');
    if (!text.empty() && text.front() == '?') {
        // A bare "?" gives an empty query, which is not the same as none: Target still writes the
        // "?". For "?a#b" hash is 2, so one character is taken.
        url.query.emplace();
        for (const char c :
             text.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1))
            AppendEncoded(*url.query, c, EncodeSet::Query);
    }
    if (hash != std::string_view::npos) {
        url.fragment.emplace();
        for (const char c : text.substr(hash + 1)) AppendEncoded(*url.fragment, c, EncodeSet::Fragment);
    }
}

// The path from text (after its first "/", or relative to segments), then the query and the
// fragment.
void ParsePathQueryAndFragment(std::string_view text, std::vector<std::string> segments, Url& url) {
    // ParsePath stops at "?", "#" or the end, which is how ParseQueryAndFragment needs its text to
    // begin.
    const std::size_t end = ParsePath(text, segments);
    url.path = PathText(segments);
    ParseQueryAndFragment(text.substr(end), url);
}

// Starts from an empty Url, so an address with its own host takes nothing but the scheme from the
// page.
Url WithScheme(std::string scheme) {
    Url url;
    url.scheme = std::move(scheme);
    return url;
}

// --- the address ---

// text begins after the slashes that follow the scheme: user information, host and port, then the
// path.
Result<Url> ParseAuthority(std::string_view text, Url url) {
    const std::size_t authorityEnd = std::min(text.find_first_of("/\\?#"), text.size());
    std::string_view authority = text.substr(0, authorityEnd);
    // The last "@" decides, so "a@b@c" has the host "c". The text before it is dropped and noted
    // in userInfo.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        url.userInfo = true;
        authority.remove_prefix(at + 1);
    }
    // The port starts at the first ":" outside brackets.
    bool inBrackets = false;
    // The size stands for "no colon found" and also keeps the loop below running until there is
    // one.
    std::size_t colon = authority.size();
    for (std::size_t i = 0; i < authority.size() && colon == authority.size(); ++i) {
        if (authority[i] == '[') inBrackets = true;
        if (authority[i] == ']') inBrackets = false;
        if (authority[i] == ':' && !inBrackets) colon = i;
    }
    Result<std::string> host = ParseHost(authority.substr(0, colon));
    if (!host) return host.error();
    url.host = std::move(*host);
    // A ":" with nothing after it leaves the port unset, as if it were not written.
    if (colon < authority.size() && colon + 1 < authority.size()) {
        int port = 0;
        for (const char c : authority.substr(colon + 1)) {
            if (!IsDigit(c)) return kBadPort;
            port = port * 10 + (c - '0');
            // Tested at each digit, so port cannot overflow on a long text; "00080" still gives
            // 80.
            if (port > 65535) return kBadPort;
        }
        url.port = port;
    }
    text.remove_prefix(authorityEnd);
    if (!text.empty() && IsSlash(text.front())) text.remove_prefix(1);
    ParsePathQueryAndFragment(text, {}, url);
    return url;
}

// text as relative to base: another host ("//host/x"), path ("/x"), segment ("x"), query ("?q")
// or fragment ("#f").
Result<Url> ParseRelative(std::string_view text, const Url& base) {
    if (text.size() >= 2 && IsSlash(text[0]) && IsSlash(text[1])) {
        while (!text.empty() && IsSlash(text.front())) text.remove_prefix(1);
        return ParseAuthority(text, WithScheme(base.scheme));
    }
    // Scheme, user information, host and port carry over from base.
    Url url = base;
    url.query.reset();
    url.fragment.reset();
    if (!text.empty() && IsSlash(text.front())) {
        ParsePathQueryAndFragment(text.substr(1), {}, url);
    } else if (text.empty() || text.front() == '?' || text.front() == '#') {
        // An empty text or a lone fragment stays on the same query: on "/a?q", "#f" gives "/a?q#f"
        // while "?r" gives "/a?r".
        if (text.empty() || text.front() == '#') url.query = base.query;
        ParseQueryAndFragment(text, url);
    } else {
        std::vector<std::string> segments = SegmentsOf(base.path);
        // The last segment is the page itself: "x" on "/a/b" gives "/a/x", on "/a/b/" it gives
        // "/a/b/x".
        segments.pop_back();
        ParsePathQueryAndFragment(text, std::move(segments), url);
    }
    return url;
}

Result<Url> Parse(std::string_view raw, const Url* base) {
    // Owns the characters that text points into, so it has to live until the result is built.
    const std::string input = Trimmed(raw);
    std::string_view text = input;
    const std::optional<std::string> scheme = SchemeOf(text);
    if (!scheme) {
        if (!base) return kNotHttp;
        return ParseRelative(text, *base);
    }
    if (*scheme != "http" && *scheme != "https") return kNotHttp;
    text.remove_prefix(scheme->size() + 1);
    // "http:x" on an http page is relative; an address with another scheme, or with two slashes,
    // names its own host.
    const bool twoSlashes = text.size() >= 2 && IsSlash(text[0]) && IsSlash(text[1]);
    if (base && base->scheme == *scheme && !twoSlashes) return ParseRelative(text, *base);
    while (!text.empty() && IsSlash(text.front())) text.remove_prefix(1);
    return ParseAuthority(text, WithScheme(*scheme));
}

}  // namespace

std::string Url::HostAndPort() const {
    // Different ports mean that port has a value, since EffectivePort otherwise falls back to the
    // default, so *port may be read.
    return EffectivePort() == DefaultPort() ? host : host + ":" + std::to_string(*port);
}

std::string Url::Origin() const { return scheme + "://" + HostAndPort(); }

std::string Url::Target() const { return query ? path + "?" + *query : path; }

Result<Url> ParseUrl(std::string_view text) { return Parse(text, nullptr); }

Result<Url> ParseUrl(std::string_view text, const Url& base) { return Parse(text, &base); }

}  // namespace kiboro::core
