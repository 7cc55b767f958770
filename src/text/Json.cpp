/*
 * Escapes a text byte by byte, which works because the bytes of a multi-byte UTF-8 character are
 * all 0x80 or above and never look like a quote, a backslash or a control character.
 */
#include "text/Json.h"

#include "text/Ascii.h"

namespace kiboro {

std::string JsonQuote(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += kHexDigitsLower[b >> 4];
                    out += kHexDigitsLower[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace kiboro
