// The password mask over arbitrary text: a secret built from the input, written into the text in a
// mix of forms the input chooses, never survives masking, nor does the secret as a whole in any of
// its encodings wherever the text held it.
//
// Input: a count of characters, each character's kind and bytes, each character's form, then the
// text and where in it the written secret goes. The secret's encodings come from the converters
// (EUC-JP to Shift_JIS, CP932 to UTF-8), not from the mask. Secrets with "*" are passed over: the
// mask's own stars could then stand next to text that ends or begins like the secret.

#include <cstdio>
#include <optional>
#include <vector>

#include "FuzzCheck.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/SecretMask.h"

using kiboro::fuzz::Require;

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : Data_(data), Size_(size) {}
    std::uint8_t Next() { return At_ < Size_ ? Data_[At_++] : 0; }
    std::string Rest() {
        return std::string(reinterpret_cast<const char*>(Data_ + At_), Size_ - std::min(At_, Size_));
    }

  private:
    const std::uint8_t* Data_;
    std::size_t Size_;
    std::size_t At_ = 0;
};

struct Character {
    std::string cp932;
    std::string euc;
    std::optional<std::string> utf8;  // none: CP932 has it, Unicode not
};

std::string Hex(unsigned value, bool upper) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%X" : "%x", value);
    return text;
}

// bytes with each byte as itself, "%XX" or "%xx", as the input chooses.
std::string PercentMix(const std::string& bytes, Input& in) {
    std::string out;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        switch (in.Next() % 3) {
            case 0:
                out += byte;
                break;
            case 1:
                out += "%" + std::string(value < 0x10 ? "0" : "") + Hex(value, true);
                break;
            default:
                out += "%" + std::string(value < 0x10 ? "0" : "") + Hex(value, false);
                break;
        }
    }
    return out;
}

char32_t CodePoint(const std::string& utf8) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) return lead;
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return cp;
}

std::string Written(const Character& c, Input& in) {
    const std::uint8_t form = in.Next();
    const bool upper = (form & 0x80) != 0;
    const std::string semicolon = (form & 0x40) != 0 ? ";" : "";
    switch (form % 9) {
        case 1:
            return c.euc;
        case 2:
            return c.utf8.value_or(c.cp932);
        case 3:
            return PercentMix(c.cp932, in);
        case 4:
            return PercentMix(c.euc, in);
        case 5:
            return PercentMix(c.utf8.value_or(c.cp932), in);
        // A numeric reference ends at its ";": without one, the next character's digits would join it.
        // "&#0;" is no reference to U+0000: HTML reads it as U+FFFD.
        case 6:
            if (c.utf8 && c.cp932 != std::string(1, '\0'))
                return "&#" + std::string(in.Next() % 3, '0') + std::to_string(CodePoint(*c.utf8)) + ";";
            return c.cp932;
        case 7:
            if (c.utf8 && c.cp932 != std::string(1, '\0'))
                return std::string("&#") + (upper ? "X" : "x") + Hex(CodePoint(*c.utf8), upper) + ";";
            return c.cp932;
        case 8:
            if (c.cp932 == "&") return (upper ? "&AMP" : "&amp") + semicolon;
            if (c.cp932 == "<") return (upper ? "&LT" : "&lt") + semicolon;
            if (c.cp932 == ">") return (upper ? "&GT" : "&gt") + semicolon;
            if (c.cp932 == "\"") return (upper ? "&QUOT" : "&quot") + semicolon;
            if (c.cp932 == " ") return "+";
            return c.cp932;
        default:
            return c.cp932;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::vector<Character> characters(1 + in.Next() % 6);
    for (Character& c : characters) {
        const std::uint8_t kind = in.Next();
        if (kind % 3 == 0) {
            c.euc = std::string(1, static_cast<char>(in.Next() & 0x7F));
        } else if (kind % 3 == 1) {
            c.euc = {static_cast<char>(0xA1 + in.Next() % 94), static_cast<char>(0xA1 + in.Next() % 94)};
        } else {
            c.euc = {'\x8E', static_cast<char>(0xA1 + in.Next() % 63)};
        }
        c.cp932 = kiboro::ConvertEucToSjis(c.euc);
        if (c.cp932 == "*") return 0;
        const std::string utf8 = kiboro::Cp932ToUtf8(c.cp932);
        if (utf8 != "?" || c.cp932 == "?") c.utf8 = utf8;
    }
    std::string secret, euc, utf8, written;
    bool unicode = true;
    for (const Character& c : characters) {
        secret += c.cp932;
        euc += c.euc;
        utf8 += c.utf8.value_or("");
        unicode = unicode && c.utf8.has_value();
    }
    for (const Character& c : characters) written += Written(c, in);
    const std::size_t split = in.Next();
    const std::string text = in.Rest();
    const std::size_t at = std::min(split, text.size());

    const std::string masked =
        kiboro::SecretMask(secret).Masked(text.substr(0, at) + written + text.substr(at));
    Require(masked.find(written) == std::string::npos, "the secret written in a mix of forms is hidden");
    Require(masked.find(secret) == std::string::npos, "the secret in Shift_JIS is hidden");
    Require(masked.find(euc) == std::string::npos, "the secret in EUC-JP is hidden");
    Require(!unicode || masked.find(utf8) == std::string::npos, "the secret in UTF-8 is hidden");
    return 0;
}
