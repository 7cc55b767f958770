/*
 * Converts text between UTF-8 and EUC-JP through iconv, and does percent-encoding and form parsing
 * on plain bytes. A small owner of the iconv descriptor converts and reports how far it got. The
 * two directions differ in what they make of that count: one replaces the character it stopped at
 * and goes on, the other gives up the whole text. Log text tries the encodings in turn and falls
 * back to escapes. Each conversion opens its own descriptor, so no state passes from call to call.
 */
#include "SimEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace kiboro::marketsim {
namespace {

constexpr const char* kEucJp = "EUC-JP-MS";

// Owns one iconv descriptor; copying is off because two owners would close it twice. A failed open
// leaves -1 in it, which must not reach iconv, so callers test Valid() before they convert.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : Cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(Cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Valid() const { return Cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; stops at the first byte it cannot take and tells how many
    // input bytes were consumed.
    std::size_t Convert(std::string_view in, std::string& out) {
        // iconv takes a pointer to non-const input, though it does not write through it.
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(Cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            // E2BIG only says that the buffer is full: its bytes are appended already and the next
            // round starts with an empty one. Any other error, such as a character cut off at the
            // end, leaves inLeft counting from the character that failed.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
        }
        // Puts the descriptor back into its initial state, so that a further Convert does not
        // start from what a failed one left.
        iconv(Cd_, nullptr, nullptr, nullptr, nullptr);
        return in.size() - inLeft;
    }

  private:
    iconv_t Cd_;
};

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        // Without this test a sequence cut off at the end would be read past the view.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Goes by the lead byte alone. A stray continuation byte counts as 1, so the result is at least 1
// and a caller that skips by it moves on.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Utf8ToEucJp(std::string_view utf8) {
    Iconv cd(kEucJp, "UTF-8");
    std::string out;
    if (!cd.Valid()) return out;
    // Each round converts up to the character that fails, then skips that character whole, so one
    // lost character gives one "?": a, F0 9F 98 80 (an emoji), b becomes "a?b".
    while (!utf8.empty()) {
        const std::size_t used = cd.Convert(utf8, out);
        utf8.remove_prefix(used);
        if (utf8.empty()) break;
        out += '?';
        const std::size_t skip = Utf8Length(static_cast<unsigned char>(utf8[0]));
        utf8.remove_prefix(skip < utf8.size() ? skip : utf8.size());
    }
    return out;
}

std::optional<std::string> EucJpToUtf8(std::string_view euc) {
    Iconv cd("UTF-8", kEucJp);
    std::string out;
    // A count short of the input means bad or cut-off bytes; the part converted so far is then
    // dropped.
    if (!cd.Valid() || cd.Convert(euc, out) != euc.size()) return std::nullopt;
    return out;
}

std::string ToLogText(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    // The order decides where bytes fit both encodings: C3 A9 is valid UTF-8 but is read as EUC-JP
    // here.
    if (auto utf8 = EucJpToUtf8(bytes)) return *utf8;
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // A space becomes %20 and a "+" becomes %2B, so PercentDecode gives both back unchanged.
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           b == '-' || b == '.' || b == '_';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A; i then passes the two digits here and the
            // percent sign in the loop header.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormFields ParseUrlEncoded(std::string_view text) {
    FormFields fields;
    while (!text.empty()) {
        // Splits before decoding, so that an encoded %26 or %3D stays part of its name or value.
        // "a=1&a=2&b" gives a = "1" and b = "".
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        // npos + 1 wraps to 0, so without the test the last pair would be read again without end.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string name = PercentDecode(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
        fields.emplace(name, value);
    }
    return fields;
}

}  // namespace kiboro::marketsim
