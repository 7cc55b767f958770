/*
 * Pins down how CP932 text is searched, compared, lower-cased and converted to and from UTF-8.
 * Search and lower-casing treat a double-byte character as one unit, so a trail byte that equals
 * an ASCII code is neither found nor folded as that character. Tables of named cases drive the
 * lower-casing and the conversion to UTF-8; the other tests call the functions directly. What has
 * no counterpart comes out of either conversion as "?".
 */
#include <gtest/gtest.h>

#include <string>

#include "text/Cp932.h"

namespace kiboro {
namespace {

using namespace std::string_literals;

TEST(Cp932Find, NeverMatchesInsideADoubleByteCharacter) {
    // 0x83 0x5C is a katakana whose trail byte is the backslash; 0x82 0x60 is a full-width A
    // whose trail byte is the back-quote character.
    EXPECT_EQ(FindCp932("\x83\x5C\\", "\\"), 2u);
    EXPECT_EQ(FindCp932("\x82\x60`", "`"), 2u);
    // 0xA0 does stand at offset 3, but as the trail of 0x82, so no character begins there.
    EXPECT_EQ(FindCp932("ab\x82\xA0"s, "\xA0"), std::string_view::npos);
    // The result counts from the start of the text, not from offset 2 where the search begins; the
    // match at 1 is passed over.
    EXPECT_EQ(FindCp932("abcabc", "bc", 2), 4u);
    EXPECT_EQ(FindCp932("abc", "", 1), 1u);
    EXPECT_EQ(FindCp932("ab", "abc"), std::string_view::npos);
    // A lead byte cut off at the end must not step past the text.
    EXPECT_EQ(FindCp932("a\x82", "x"), std::string_view::npos);
    EXPECT_TRUE(ContainsCp932("\x82\xA0\x82\xA2", "\x82\xA2"));
    EXPECT_FALSE(ContainsCp932("\x82\xA0\x82\xA2", "\xA0\x82"));
}

TEST(Cp932Case, FoldsAsciiOnlyWhenComparing) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase("OrderCnt", "ORDERCNT"));
    // Full-width A and a differ here, though ToLowerCp932 folds the one into the other.
    EXPECT_FALSE(EqualsIgnoreAsciiCase("\x82\x60", "\x82\x81"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("ab", "abc"));
}

struct LowerCase {
    const char* name;
    std::string in;
    std::string out;
};

class ToLowerTest : public testing::TestWithParam<LowerCase> {};

TEST_P(ToLowerTest, Folds) { EXPECT_EQ(ToLowerCp932(GetParam().in), GetParam().out); }

// The distance between the cases depends on the block: full-width Latin adds 0x21 to the trail
// (0x60 to 0x81), Greek 0x20, Cyrillic 0x30 up to trail 0x4E and 0x31 from 0x4F on, because 0x7F
// is not a trail byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToLowerTest,
    testing::Values(LowerCase{"Ascii", "HTTP://Item", "http://item"},
                    LowerCase{"TrailByteThatLooksLikeALetterIsKept", "\x83\x41", "\x83\x41"},
                    LowerCase{"FullWidthLatin", "\x82\x60\x82\x79", "\x82\x81\x82\x9A"},
                    LowerCase{"Greek", "\x83\x9F\x83\xB6", "\x83\xBF\x83\xD6"},
                    LowerCase{"CyrillicBeforeGap", "\x84\x40\x84\x4E", "\x84\x70\x84\x7E"},
                    LowerCase{"CyrillicAfterGap", "\x84\x4F\x84\x60", "\x84\x80\x84\x91"},
                    LowerCase{"LeadByteLast", "A\x82", "a\x82"}),
    [](const testing::TestParamInfo<LowerCase>& info) { return std::string(info.param.name); });

// The folded double-byte letters really are the lower-case partners, as iconv names them.
TEST(Cp932Case, FoldedLettersAreTheirUnicodeLowerCase) {
    EXPECT_EQ(Cp932ToUtf8(ToLowerCp932("\x82\x60\x83\x9F\x84\x40\x84\x4F\x84\x60")),
              "\xEF\xBD\x81"  // ａ
              "\xCE\xB1"      // α
              "\xD0\xB0"      // а
              "\xD0\xBE"      // о
              "\xD1\x8F");    // я
}

struct Bridge {
    const char* name;
    std::string cp932;
    std::string utf8;
};

class BridgeTest : public testing::TestWithParam<Bridge> {};

TEST_P(BridgeTest, Cp932ToUtf8) { EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8); }

// 0x3C cannot be a trail byte, so only the lead 0x82 becomes "?" and "<" survives; 0x85 0x40 is a
// well-formed pair without a character and turns into one "?" as a whole.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeTest,
                         testing::Values(Bridge{"Empty", "", ""}, Bridge{"Ascii", "abc 123", "abc 123"},
                                         Bridge{"Hiragana", "\x82\xA0", "\xE3\x81\x82"},
                                         Bridge{"HalfWidthKatakana", "\xB1", "\xEF\xBD\xB1"},
                                         Bridge{"NecRow13", "\x87\x40", "\xE2\x91\xA0"},
                                         Bridge{"WaveDashIsFullWidthTilde", "\x81\x60", "\xEF\xBD\x9E"},
                                         Bridge{"BrokenTrailKeepsFollowingAscii", "\x82<a", "?<a"},
                                         Bridge{"LeadByteLast", "ab\x82", "ab?"},
                                         Bridge{"UnassignedPair", "\x85\x40z", "?z"}),
                         [](const testing::TestParamInfo<Bridge>& info) {
                             return std::string(info.param.name);
                         });

TEST(Cp932Bridge, Utf8ToCp932) {
    EXPECT_EQ(Utf8ToCp932("\xE3\x81\x82\xE6\xBC\xA2"), "\x82\xA0\x8A\xBF");
    // No CP932 code: one "?" per character, the rest goes on.
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");
    // Broken UTF-8: the stray byte alone is replaced.
    EXPECT_EQ(Utf8ToCp932("a\xE3(b"), "a?(b");
    // The two bytes of one cut-off character give a single "?".
    EXPECT_EQ(Utf8ToCp932("a\xE3\x81"), "a?");
}

TEST(Cp932Bridge, RoundTripOfEveryDefinedDoubleByteCharacterOfRowsOneToEight) {
    for (unsigned lead = 0x81; lead <= 0x84; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = Cp932ToUtf8(ch);
            // An unassigned pair has no way back. The full-width question mark (0x81 0x48) is
            // still tested, as its UTF-8 form is not the ASCII one.
            if (utf8 == "?") continue;
            EXPECT_EQ(Utf8ToCp932(utf8), ch) << std::hex << lead << ' ' << trail;
        }
    }
}

}  // namespace
}  // namespace kiboro
