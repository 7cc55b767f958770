// The CP932 <-> UTF-8 conversions through iconv (SourceEncoding.cpp holds the other iconv calls:
// page texts back into their own character set).
#include <iconv.h>

#include <cerrno>

#include "text/Cp932.h"

namespace kiboro {
namespace {

// How many bytes of rest form the character that failed to convert (at least 1). A broken
// sequence gives up only its lead byte, so that a following ASCII character survives.
std::size_t Utf8CharacterLength(std::string_view rest) {
    const auto b = static_cast<unsigned char>(rest[0]);
    std::size_t length = 1;
    if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    }
    std::size_t n = 1;
    while (n < length && n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::size_t Cp932CharacterLength(std::string_view rest) {
    const bool pair = IsCp932LeadByte(static_cast<unsigned char>(rest[0])) && rest.size() >= 2 &&
                      static_cast<unsigned char>(rest[1]) >= 0x40;
    return pair ? 2 : 1;
}

class Converter {
  public:
    Converter(const char* to, const char* from) : Cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(Cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts everything; an unconvertible or broken character becomes one "?", and the input
    // goes on after it (characterLength tells how many bytes that character spans).
    std::string Run(std::string_view in, std::size_t (*characterLength)(std::string_view)) {
        std::string out;
        if (!Valid()) return std::string(in.size(), '?');
        iconv(Cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 3 / 2 + 16);
        char buffer[4096];
        auto* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(Cd_, &src, &srcLeft, &dst, &dstLeft);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (error == E2BIG) continue;
            out += '?';
            if (error == EINVAL) break;  // cut off at the end
            const std::size_t n = characterLength(std::string_view(src, srcLeft));
            src += n;
            srcLeft -= n;
            iconv(Cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

  private:
    bool Valid() const { return Cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Cd_;
};

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    thread_local Converter converter("UTF-8", "CP932");
    return converter.Run(cp932, Cp932CharacterLength);
}

std::string Utf8ToCp932(std::string_view utf8) {
    thread_local Converter converter("CP932", "UTF-8");
    return converter.Run(utf8, Utf8CharacterLength);
}

}  // namespace kiboro
