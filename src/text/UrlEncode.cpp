/*
 * Escapes bytes and reads them back one at a time, so a two-byte CP932 character can come out half
 * plain: 0x83 0x41 becomes "%83A". Encode writes a space as "%20" and a plus as "%2B", so Decode's
 * reading of a bare plus as a space leaves encoded text intact. Only a zero byte is lost on the
 * way back.
 */
#include "text/UrlEncode.h"

#include <algorithm>
#include <string_view>

#include "text/Ascii.h"

namespace kiboro {
namespace {

// Characters that carry meaning inside an address and so are always escaped.
constexpr std::string_view kReserved = "\"<>%\\^[]`+$,@:;/!#?=&";

bool MustEscape(unsigned char b) {
    return b < 0x21 || b > 0x7A || kReserved.find(static_cast<char>(b)) != std::string_view::npos;
}

}  // namespace

std::string CURLEncode::Encode(const std::string& in) const {
    std::string out;
    out.reserve(in.size() * 3);
    for (char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (MustEscape(b)) {
            out += '%';
            out += kHexDigitsUpper[b >> 4];
            out += kHexDigitsUpper[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string CURLEncode::Decode(const std::string& in) const {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Limits the digits to what is left of the text, so a cut escape at the end never
            // reads past it: "%4" gives byte 4, a lone "%" nothing.
            const std::size_t digits = std::min<std::size_t>(2, in.size() - i - 1);
            int value = 0;
            for (std::size_t d = 0; d < digits; ++d) {
                // Any byte that is no hexadecimal digit counts 0.
                value = value * 16 + std::max(HexDigitValue(in[i + 1 + d]), 0);
            }
            if (value != 0) out += static_cast<char>(value);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kiboro
