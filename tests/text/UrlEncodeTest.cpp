/*
 * Checks CURLEncode in both directions, byte by byte and without regard to double-byte characters.
 * One Case type serves both tables, with in and out seen from the call under test, and a round
 * trip over the byte values joins the two directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/UrlEncode.h"

namespace kiboro {
namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

std::string PrintName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class EncodeTest : public testing::TestWithParam<Case> {};

TEST_P(EncodeTest, Encodes) { EXPECT_EQ(CURLEncode().Encode(GetParam().in), GetParam().out); }

// The trail byte 0x41 of a double-byte character is written as the plain letter A, since only the
// byte's own value counts. A space becomes %20, never "+".
INSTANTIATE_TEST_SUITE_P(
    ByClassOfInput, EncodeTest,
    testing::Values(Case{"Empty", "", ""}, Case{"SpaceAndTilde", "a b~e", "a%20b%7Ee"},
                    Case{"QueryCharacters", "x+y=1&z", "x%2By%3D1%26z"},
                    Case{"Unreserved", "AZaz09'()*-._", "AZaz09'()*-._"},
                    Case{"AllReserved", "\"<>%\\^[]`+$,@:;/!#?=&",
                         "%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26"},
                    Case{"BracesBarTildeDel", "{|}~\x7F", "%7B%7C%7D%7E%7F"},
                    Case{"DoubleByteTrailIsLetter", "\x83\x41", "%83A"}, Case{"LineBreak", "\r\n", "%0D%0A"},
                    Case{"ControlAndHighBytes", std::string("\x00\x01\xFF", 3), "%00%01%FF"},
                    Case{"ItemAddress", "https://item.localhost/shop/a-1/",
                         "https%3A%2F%2Fitem.localhost%2Fshop%2Fa-1%2F"}),
    PrintName);

class DecodeTest : public testing::TestWithParam<Case> {};

TEST_P(DecodeTest, Decodes) { EXPECT_EQ(CURLEncode().Decode(GetParam().in), GetParam().out); }

// A non-hex digit counts as zero: "%4g" is 4 * 16 + 0 = 0x40, "@". In "%%41" the first "%" takes
// "%4" as its digits, giving 0 * 16 + 4 = 0x04, and the "1" is left as text.
INSTANTIATE_TEST_SUITE_P(
    ByClassOfInput, DecodeTest,
    testing::Values(Case{"Empty", "", ""}, Case{"PlusAndEitherCase", "a+b%41%62", "a bAb"},
                    Case{"ZeroDropped", "%00", ""}, Case{"LettersBeyondFCountZero", "%zz", ""},
                    Case{"NonHexSecondDigitCountsZero", "%4g", "@"}, Case{"PercentLast", "100%", "100"},
                    Case{"OneDigitBeforeEnd", "x%4", "x\x04"}, Case{"DoubleByte", "%83%41", "\x83\x41"},
                    Case{"HighByteLowerCase", "%e0%9f", "\xE0\x9F"},
                    Case{"PercentTakesTheNextTwoBytesWhateverTheyAre", "%%41",
                         "\x04"
                         "1"}),
    PrintName);

TEST(UrlEncodeRoundTrip, EveryNonZeroByteComesBack) {
    std::string all;
    // Starts at 1 because Decode drops a zero byte, so "%00" could not come back.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const CURLEncode codec;
    EXPECT_EQ(codec.Decode(codec.Encode(all)), all);
    EXPECT_EQ(codec.Decode(codec.Encode("\x83\x41\x82\xA0 +%")), "\x83\x41\x82\xA0 +%");
}

}  // namespace
}  // namespace kiboro
