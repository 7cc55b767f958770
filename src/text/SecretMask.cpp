#include "text/SecretMask.h"

#include <algorithm>
#include <array>
#include <optional>

#include "text/Cp932.h"
#include "text/Utf8.h"

namespace kiboro {

namespace {

// The code point of one UTF-8 character; 0 when the text is no single well-formed character.
char32_t CodePointOf(std::string_view utf8) {
    if (utf8.empty()) return 0;
    const Utf8Char c = DecodeUtf8At(utf8, 0);
    return c.wellFormed && c.length == utf8.size() ? c.codePoint : 0;
}

// The EUC-JP bytes from which ConvertEucToSjis gives this CP932 character (its JIS X 0208 rule run
// backwards); none for characters that conversion never gives.
std::optional<std::string> EucBytesOf(std::string_view cp932) {
    const auto b1 = static_cast<unsigned char>(cp932[0]);
    if (cp932.size() == 1) {
        if (b1 < 0x80) return std::string(cp932);
        if (b1 >= 0xA1 && b1 <= 0xDF) return std::string{'\x8E', static_cast<char>(b1)};  // half-width kana
        return std::nullopt;
    }
    const auto b2 = static_cast<unsigned char>(cp932[1]);
    const bool jisLead = (b1 >= 0x81 && b1 <= 0x9F) || (b1 >= 0xE0 && b1 <= 0xEF);
    if (!jisLead || b2 < 0x40 || b2 == 0x7F || b2 > 0xFC) return std::nullopt;
    unsigned j1 = ((b1 >= 0xE0 ? b1 - 0x40u : b1) - 0x81u) * 2 + 0x21u;
    unsigned j2 = 0;
    if (b2 >= 0x9F) {
        ++j1;
        j2 = b2 - 0x7Eu;
    } else {
        j2 = b2 - (b2 < 0x80 ? 0x1Fu : 0x20u);
    }
    return std::string{static_cast<char>(j1 + 0x80), static_cast<char>(j2 + 0x80)};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end of bytes written at p, each byte as "%XX" in either letter case or as itself; npos when
// the text there is something else. Only a "%" could be read either way, and "%" is a character of
// its own in every encoding: the caller tries it as itself too.
std::size_t BytesEnd(std::string_view text, std::size_t p, std::string_view bytes) {
    for (const char byte : bytes) {
        if (p + 2 < text.size() && text[p] == '%' && HexValue(text[p + 1]) >= 0 &&
            HexValue(text[p + 2]) >= 0 &&
            HexValue(text[p + 1]) * 16 + HexValue(text[p + 2]) == static_cast<unsigned char>(byte)) {
            p += 3;
        } else if (p < text.size() && text[p] == byte) {
            ++p;
        } else {
            return std::string_view::npos;
        }
    }
    return p;
}

// The end of an HTML character reference for codePoint at p, before a closing ";": "&#" decimal or
// "&#x" hexadecimal digits, or one of the names of the characters HTML escapes; npos when there is
// none. Browsers read these with or without the ";".
std::size_t CharacterReferenceEnd(std::string_view text, std::size_t p, char32_t codePoint) {
    if (codePoint == 0 || p >= text.size() || text[p] != '&') return std::string_view::npos;
    std::size_t q = p + 1;
    if (q < text.size() && text[q] == '#') {
        ++q;
        const bool hex = q < text.size() && (text[q] == 'x' || text[q] == 'X');
        if (hex) ++q;
        const std::size_t digits = q;
        char32_t value = 0;
        for (; q < text.size(); ++q) {
            const int digit =
                hex ? HexValue(text[q]) : (text[q] >= '0' && text[q] <= '9' ? text[q] - '0' : -1);
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            if (value > 0x10FFFF) return std::string_view::npos;
        }
        if (q == digits || value != codePoint) return std::string_view::npos;
    } else {
        struct Named {
            char32_t codePoint;
            std::string_view name;
        };
        static constexpr std::array<Named, 9> kNames = {{{U'&', "amp"},
                                                         {U'&', "AMP"},
                                                         {U'<', "lt"},
                                                         {U'<', "LT"},
                                                         {U'>', "gt"},
                                                         {U'>', "GT"},
                                                         {U'"', "quot"},
                                                         {U'"', "QUOT"},
                                                         {U'\'', "apos"}}};
        const auto named = std::find_if(kNames.begin(), kNames.end(), [&](const Named& n) {
            return n.codePoint == codePoint && text.substr(q, n.name.size()) == n.name;
        });
        if (named == kNames.end()) return std::string_view::npos;
        q += named->name.size();
    }
    return q;
}

}  // namespace

SecretMask::SecretMask(std::string_view secret) {
    for (std::size_t i = 0; i < secret.size();) {
        const bool pair = IsCp932LeadByte(static_cast<unsigned char>(secret[i])) && i + 1 < secret.size();
        const std::string_view cp932 = secret.substr(i, pair ? 2 : 1);
        i += cp932.size();
        Character character;
        character.space = cp932 == " ";
        character.percent = cp932 == "%";
        const std::string utf8 = Cp932ToUtf8(cp932);
        // A character without a Unicode form converts to "?": it has no reference and no UTF-8 form.
        if (utf8 != "?" || cp932 == "?") {
            character.codePoint = CodePointOf(utf8);
            character.encodings.push_back(utf8);
        }
        if (const auto euc = EucBytesOf(cp932)) character.encodings.push_back(*euc);
        character.encodings.emplace_back(cp932);
        std::sort(character.encodings.begin(), character.encodings.end());
        character.encodings.erase(std::unique(character.encodings.begin(), character.encodings.end()),
                                  character.encodings.end());
        Secret_.push_back(std::move(character));
    }
    if (Secret_.empty()) return;
    // Every form begins with the first byte of one of the first character's encodings, an escape
    // or a "+" (a space).
    for (const std::string& bytes : Secret_.front().encodings)
        FirstBytes_.set(static_cast<unsigned char>(bytes[0]));
    FirstBytes_.set('%');
    FirstBytes_.set('&');
    if (Secret_.front().space) FirstBytes_.set('+');
}

std::size_t SecretMask::OccurrenceEnd(std::string_view text, std::size_t from) const {
    // Every place where the characters so far can end; each character may be written in any form.
    std::vector<std::size_t> ends = {from};
    for (const Character& character : Secret_) {
        std::vector<std::size_t> next;
        for (const std::size_t p : ends) {
            if (p < text.size() &&
                ((character.space && text[p] == '+') || (character.percent && text[p] == '%')))
                next.push_back(p + 1);
            for (const std::string& bytes : character.encodings) {
                if (const std::size_t end = BytesEnd(text, p, bytes); end != std::string_view::npos)
                    next.push_back(end);
            }
            if (const std::size_t end = CharacterReferenceEnd(text, p, character.codePoint);
                end != std::string_view::npos) {
                // Whether the ";" closes the reference or is the next character, both are hidden.
                next.push_back(end);
                if (end < text.size() && text[end] == ';') next.push_back(end + 1);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) return std::string_view::npos;
        ends = std::move(next);
    }
    return ends.back();
}

std::string SecretMask::Masked(std::string_view text) const {
    if (Secret_.empty()) return std::string(text);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t end = FirstBytes_.test(static_cast<unsigned char>(text[p]))
                                    ? OccurrenceEnd(text, p)
                                    : std::string_view::npos;
        if (end == std::string_view::npos) {
            ++p;
            continue;
        }
        out.append(text.substr(copied, p - copied));
        out.append(kMask);
        p = copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace kiboro
