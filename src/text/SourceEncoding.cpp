// The iconv calls of the browser host.
#include "text/SourceEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "text/Cp932.h"
#include "text/Utf8.h"

namespace kiboro {

namespace {

// The engine decodes by the WHATWG tables, which are the Windows flavours of the Japanese sets:
// EUC-JP A1C1 is U+FF5E there, which plain glibc EUC-JP would not take back.
const char* IconvName(std::string_view characterSet) {
    if (EqualsIgnoreAsciiCase(characterSet, "EUC-JP")) return "EUC-JP-MS";
    if (EqualsIgnoreAsciiCase(characterSet, "Shift_JIS")) return "CP932";
    return nullptr;
}

}  // namespace

std::string EncodeDocumentText(std::string_view utf8, std::string_view characterSet) {
    if (characterSet.empty() || EqualsIgnoreAsciiCase(characterSet, "UTF-8")) return std::string(utf8);
    const char* mapped = IconvName(characterSet);
    const std::string name = mapped ? std::string(mapped) : std::string(characterSet);
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);

    std::string out(utf8.size() + utf8.size() / 2 + 16, '\0');
    std::size_t written = 0;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    for (;;) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        // With no input left, this call writes the shift sequence that ends a stateful set.
        const std::size_t result = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                              : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0 && in != nullptr) {
                in = nullptr;  // converted all; flush next
                continue;
            }
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: a character the set lacks, or a broken sequence: write a reference.
        const Utf8Char c = DecodeUtf8At(std::string_view(in, inLeft), 0);
        const std::size_t length = c.length;
        const std::string reference = "&#" + std::to_string(static_cast<std::uint32_t>(c.codePoint)) + ";";
        if (out.size() - written < reference.size()) out.resize(out.size() * 2 + reference.size());
        out.replace(written, reference.size(), reference);
        written += reference.size();
        in += length;
        inLeft -= length;
    }
    iconv_close(cd);
    out.resize(written);
    return out;
}

}  // namespace kiboro
