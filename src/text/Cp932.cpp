/*
 * Searches and folds CP932 text by character, because a trail byte can have the value of an ASCII
 * letter or of a lead byte. Both walks step over two bytes after a lead byte and so depend on
 * starting at a character boundary.
 */
#include "text/Cp932.h"

#include "text/Ascii.h"

namespace kiboro {
namespace {

// Double-byte upper-case letters of CP932 and their lower-case partners (lead, trail).
void FoldDoubleByte(unsigned char lead, unsigned char& trail) {
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) {
        // 0x82 0x60 becomes 0x82 0x81.
        trail = static_cast<unsigned char>(trail + 0x21);  // full-width Latin
    } else if (lead == 0x83 && trail >= 0x9F && trail <= 0xB6) {
        trail = static_cast<unsigned char>(trail + 0x20);  // Greek
    } else if (lead == 0x84 && trail >= 0x40 && trail <= 0x60) {
        // Cyrillic: lower case starts at 0x70 and skips 0x7F, which is never a trail byte.
        unsigned lower = 0x70u + (trail - 0x40u);
        // Trail 0x4E gives 0x7E, but 0x4F would give 0x7F and so becomes 0x80.
        if (lower >= 0x7F) ++lower;
        trail = static_cast<unsigned char>(lower);
    }
}

}  // namespace

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::size_t FindCp932(std::string_view haystack, std::string_view needle, std::size_t from) {
    // Without this the unsigned subtraction below would wrap to a huge last position.
    if (needle.size() > haystack.size()) return std::string_view::npos;
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = from; i <= last;) {
        if (haystack.compare(i, needle.size(), needle) == 0) return i;
        // Searching for 0x41 must not hit the trail byte of 0x83 0x41.
        i += IsCp932LeadByte(static_cast<unsigned char>(haystack[i])) ? 2 : 1;
    }
    return std::string_view::npos;
}

bool ContainsCp932(std::string_view haystack, std::string_view needle) {
    return FindCp932(haystack, needle) != std::string_view::npos;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string ToLowerCp932(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (IsCp932LeadByte(b)) {
            if (i + 1 < out.size()) {
                auto trail = static_cast<unsigned char>(out[i + 1]);
                FoldDoubleByte(b, trail);
                out[i + 1] = static_cast<char>(trail);
            }
            // Passes the trail byte, which the ASCII branch would otherwise fold: 0x83 0x41 would
            // turn into 0x83 0x61.
            ++i;
        } else {
            out[i] = AsciiLower(out[i]);
        }
    }
    return out;
}

}  // namespace kiboro
