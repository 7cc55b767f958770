#include "text/UrlEncode.h"

#include <algorithm>
#include <string_view>

namespace kiboro {
namespace {

// Characters that carry meaning inside an address and so are always escaped.
constexpr std::string_view kReserved = "\"<>%\\^[]`+$,@:;/!#?=&";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool MustEscape(unsigned char b) {
    return b < 0x21 || b > 0x7A || kReserved.find(static_cast<char>(b)) != std::string_view::npos;
}

// Any byte that is no hexadecimal digit counts 0.
int HexValue(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return 0;
}

}  // namespace

std::string CURLEncode::Encode(const std::string& in) const {
    std::string out;
    out.reserve(in.size() * 3);
    for (char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (MustEscape(b)) {
            out += '%';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 0x0F];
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
            const std::size_t digits = std::min<std::size_t>(2, in.size() - i - 1);
            int value = 0;
            for (std::size_t d = 0; d < digits; ++d) {
                value = value * 16 + HexValue(static_cast<unsigned char>(in[i + 1 + d]));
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
