#include "text/EucToSjis.h"

namespace kiboro {
namespace {

void AppendJisAsSjis(unsigned char j1, unsigned char j2, std::string& out) {
    unsigned lead = ((j1 - 0x21u) >> 1) + 0x81u;
    if (lead >= 0xA0u) lead += 0x40u;
    unsigned trail;
    if (j1 & 1u) {
        trail = j2 + (j2 < 0x60u ? 0x1Fu : 0x20u);
    } else {
        trail = j2 + 0x7Eu;
    }
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

bool IsEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

std::string ConvertEucToSjis(std::string_view euc) {
    std::string out;
    out.reserve(euc.size());
    const std::size_t n = euc.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(euc[i]);
        if (b == 0x8E) {
            // Half-width katakana: the second byte is the same byte in Shift_JIS.
            ++i;
            out += i < n ? euc[i] : '\0';
        } else if (IsEucByte(b)) {
            ++i;
            const auto b2 = i < n ? static_cast<unsigned char>(euc[i]) : 0;
            if (IsEucByte(b2)) {
                AppendJisAsSjis(static_cast<unsigned char>(b - 0x80), static_cast<unsigned char>(b2 - 0x80),
                                out);
            } else {
                // Not a JIS X 0208 pair (or cut off at the end): callers treat the result as
                // zero-terminated text, so zero bytes end it here instead of inventing a character.
                out.append(2, '\0');
            }
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace kiboro
