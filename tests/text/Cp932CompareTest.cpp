#include <gtest/gtest.h>

#include <string>

#include "text/Cp932Compare.h"

namespace kiboro {
namespace {

using namespace std::string_literals;

struct Ordering {
    const char* name;
    std::string before;  // sorts strictly before after
    std::string after;
};

class CompareCp932Test : public testing::TestWithParam<Ordering> {};

TEST_P(CompareCp932Test, SortsBeforeAndIsAntisymmetric) {
    EXPECT_LT(CompareCp932(GetParam().before, GetParam().after), 0);
    EXPECT_GT(CompareCp932(GetParam().after, GetParam().before), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareCp932Test,
    testing::Values(Ordering{"AsciiByValue", "10", "9"}, Ordering{"PrefixFirst", "ab", "abc"},
                    Ordering{"EmptyFirst", "", "\x81\x40"},
                    // ｱ (0xB1) against ア (0x83 0x41): byte-wise 0xB1 would come after 0x83.
                    Ordering{"HalfWidthKatakanaBeforeDoubleByte", "\xB1", "\x83\x41"},
                    Ordering{"HalfWidthKatakanaBeforeLowestDoubleByte", "\xDF", "\x81\x40"},
                    Ordering{"AsciiBeforeHalfWidthKatakana", "z", "\xA1"},
                    // Same lead byte: the trail decides, including trail bytes below 0x80.
                    Ordering{"TrailDecides", "\x82\x60", "\x82\x81"},
                    Ordering{"LeadDecidesOverTrail", "\x82\xFC", "\x83\x40"},
                    // The second lead range 0xE0.. follows the first one and the katakana.
                    Ordering{"SecondLeadRangeLast", "\x9F\xFC", "\xE0\x40"},
                    // A trail byte that looks like ASCII is not compared as ASCII: ソ is 0x83 0x5C.
                    Ordering{"TrailByteIsNotACharacter",
                             "\x83\x5C"
                             "a",
                             "\x83\x5C"
                             "b"},
                    Ordering{"FirstCharacterDecides", "\xB1\x83\x41", "\x83\x41\xB1"},
                    // A lead byte cut off at the end counts as that byte alone.
                    Ordering{"CutLeadByteAfterItsText", "ab", "ab\x82"},
                    Ordering{"CutLeadByteBeforeItsCharacter", "ab\x82", "ab\x82\x40"}),
    [](const testing::TestParamInfo<Ordering>& info) { return std::string(info.param.name); });

TEST(CompareCp932, EqualTextsCompareEqual) {
    EXPECT_EQ(CompareCp932("", ""), 0);
    EXPECT_EQ(CompareCp932("\xB1\x83\x41"
                           "9",
                           "\xB1\x83\x41"
                           "9"),
              0);
}

}  // namespace
}  // namespace kiboro
