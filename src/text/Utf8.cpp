/*
 * Decodes, checks and mends UTF-8 by one shared rule of what is well formed. SequenceLength judges
 * the bytes at a position, DecodeUtf8At turns its answer into a character, and the two functions
 * that walk a whole text step by the length returned, which is never 0.
 */
#include "text/Utf8.h"

namespace kiboro {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool InRange(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// Length of the well-formed sequence that starts at bytes[at]; 0 when none does.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) {
        // Past the end this gives 0, which no continuation range accepts, so a cut sequence fails
        // the checks below.
        return at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the lead: it excludes overlong forms, surrogates and
    // everything above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!InRange(byte(1), low, high)) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!InRange(byte(k), 0x80, 0xBF)) return 0;
    return length;
}

}  // namespace

Utf8Char DecodeUtf8At(std::string_view bytes, std::size_t at) {
    const std::size_t length = SequenceLength(bytes, at);
    if (length == 0) return {};
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // The mask strips the lead's length bits. For E3 81 82 it is 0x0F, leaving 3; the two
    // continuation bytes then add six bits each: 0xC1, then 0x3042.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    return {cp, length, true};
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = DecodeUtf8At(bytes, at);
        if (!c.wellFormed) return false;
        at += c.length;
    }
    return true;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = DecodeUtf8At(bytes, at);
        if (c.wellFormed) {
            out.append(bytes.substr(at, c.length));
        } else {
            out += kReplacement;
        }
        // A malformed byte counts as length 1, so E3 81 41 gives two replacements and then "A".
        at += c.length;
    }
    return out;
}

}  // namespace kiboro
