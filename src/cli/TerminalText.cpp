/*
 * Copies a text byte by byte, replacing control bytes with visible escapes and leaving other bytes
 * alone.
 */
#include "cli/TerminalText.h"

namespace kiboro::cli {

std::string EscapeControlCharacters(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            // High half first: byte 0x1B picks kHex[1] and kHex[11], giving \x1B.
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kiboro::cli
