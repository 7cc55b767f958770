#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "text/EucToSjis.h"

namespace kiboro {
namespace {

struct Case {
    const char* name;
    std::string euc;
    std::string sjis;
};

class EucToSjisTest : public testing::TestWithParam<Case> {};

TEST_P(EucToSjisTest, Converts) { EXPECT_EQ(ConvertEucToSjis(GetParam().euc), GetParam().sjis); }

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, EucToSjisTest,
    testing::Values(
        Case{"Empty", "", ""}, Case{"Ascii", "<a href=\"x\">ok</a>\r\n", "<a href=\"x\">ok</a>\r\n"},
        Case{"HiraganaA", "\xA4\xA2", "\x82\xA0"}, Case{"FirstLevel1Kanji", "\xB0\xA1", "\x88\x9F"},
        Case{"LastLevel2Kanji", "\xF4\xA6", "\xEA\xA4"}, Case{"HalfWidthKatakana", "\x8E\xB1", "\xB1"},
        Case{"Jisx0212KeepsPrefix", "\x8F\xB0\xA1", "\x8F\x88\x9F"},
        Case{"SjisIsTakenForEuc", "\x82\xA0\xB1\xE0\x40", "\x82\xA0\x89\x80\x40"},
        // Cut-off or broken sequences become zero bytes and never read past the input.
        Case{"LeadByteLast", "a\xA4", "a\0\0"s}, Case{"KatakanaPrefixLast", "a\x8E", "a\0"s},
        Case{"LeadWithAsciiTrail", "\xA4<b", "\0\0b"s}, Case{"LeadWithTrailFF", "\xA4\xFFz", "\0\0z"s}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The converter must never look beyond the bytes it is given: the view ends in the middle of a
// longer buffer whose next byte would complete the pair.
TEST(EucToSjisBounds, StopsAtTheEndOfTheView) {
    const std::string buffer = "x\xA4\xA2";
    EXPECT_EQ(ConvertEucToSjis(std::string_view(buffer.data(), 2)), "x\0\0"s);
    const std::string kana = "\x8E\xB1";
    EXPECT_EQ(ConvertEucToSjis(std::string_view(kana.data(), 1)), "\0"s);
}

std::string IconvPair(const char* from, unsigned char b1, unsigned char b2, bool& defined) {
    iconv_t cd = iconv_open("CP932", from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from;
    char in[2] = {static_cast<char>(b1), static_cast<char>(b2)};
    char out[8];
    char* src = in;
    char* dst = out;
    std::size_t srcLeft = 2, dstLeft = sizeof out;
    defined = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return std::string(out, static_cast<std::size_t>(dst - out));
}

// glibc's EUC-JP is plain JIS X 0208 (rows 13 and 89-92, the vendor rows, are not defined there);
// for every character it defines, the arithmetic rule gives the same Shift_JIS bytes as iconv.
TEST(EucToSjisAgainstIconv, EveryJisX0208CharacterMatches) {
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            bool defined = false;
            const auto b1 = static_cast<unsigned char>(j1 | 0x80), b2 = static_cast<unsigned char>(j2 | 0x80);
            const std::string expected = IconvPair("EUC-JP", b1, b2, defined);
            if (!defined) continue;
            const char pair[2] = {static_cast<char>(b1), static_cast<char>(b2)};
            EXPECT_EQ(ConvertEucToSjis(std::string_view(pair, 2)), expected)
                << std::hex << "JIS " << j1 << ' ' << j2;
        }
    }
}

// The Microsoft flavour of EUC-JP also defines the vendor rows; there iconv and the rule part
// ways, and these are the only places they do:
// - row 0x2D (NEC special characters): nine of them (≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪) duplicate symbols of row 2,
//   and iconv answers with the row-2 code (lead 0x81), where the rule gives the row-13 code 0x87xx;
// - rows 0x75 and up (user-defined area and IBM extensions): iconv moves them to CP932's 0xF0-0xFC
//   leads, while the rule simply goes on counting and gives leads 0xEB-0xEF.
// The marketplace's pages are plain EUC-JP, so the rule is kept as it is.
TEST(EucToSjisAgainstIconv, MicrosoftVariantDiffersOnlyInVendorRows) {
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            bool defined = false;
            const auto b1 = static_cast<unsigned char>(j1 | 0x80), b2 = static_cast<unsigned char>(j2 | 0x80);
            const std::string expected = IconvPair("EUC-JP-MS", b1, b2, defined);
            const char pair[2] = {static_cast<char>(b1), static_cast<char>(b2)};
            const std::string got = ConvertEucToSjis(std::string_view(pair, 2));
            if (!defined || got == expected) continue;
            const bool necDuplicate = j1 == 0x2D && static_cast<unsigned char>(expected[0]) == 0x81;
            const bool vendorArea = j1 >= 0x75;
            EXPECT_TRUE(necDuplicate || vendorArea) << std::hex << "JIS " << j1 << ' ' << j2;
        }
    }
}

}  // namespace
}  // namespace kiboro
