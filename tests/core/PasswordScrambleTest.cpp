#include <gtest/gtest.h>

#include <string>

#include "core/PasswordScramble.h"

namespace kiboro::core {
namespace {

TEST(PasswordScramble, EmptyStaysEmpty) {
    EXPECT_EQ(ScramblePassword(""), "");
    EXPECT_EQ(UnscramblePassword(""), "");
}

TEST(PasswordScramble, DigitsStandWhereTheLayoutSays) {
    const std::string s = ScramblePassword("abc");  // 0x61 0x62 0x63
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Low digits at 0, 2, 4; high digits at 11, 9, 7.
    EXPECT_EQ(std::string({s[0], s[2], s[4]}), "123");
    EXPECT_EQ(std::string({s[11], s[9], s[7]}), "666");
    EXPECT_EQ(ScramblePassword("abc"), s);  // the same password always gives the same text
    EXPECT_EQ(UnscramblePassword(s), "abc");
}

TEST(PasswordScramble, FillerDigitsCarryNothing) {
    // "abc" with every filler position set to something else, upper-case digits included.
    EXPECT_EQ(UnscramblePassword("1Z2Z3ZZ6Z6Z6"), "abc");
    EXPECT_EQ(UnscramblePassword("1f2F3ff6F6f6"), "abc");
}

TEST(PasswordScramble, HighBytesComeBack) {
    const std::string password = "\x83\x70\x83\x58\x82\xA0\xFF\x80";
    EXPECT_EQ(UnscramblePassword(ScramblePassword(password)), password);
}

TEST(PasswordUnscramble, ThirteenCharactersReadPositionsTwelveTenEight) {
    // Low digits at 0, 2, 4; high digits at 12, 10, 8; position 12 is the odd character beyond 12.
    EXPECT_EQ(UnscramblePassword("1x2x3xxx6x6x6"), "abc");
}

TEST(PasswordUnscramble, NonHexAndZeroPairs) {
    EXPECT_EQ(UnscramblePassword("0xxxxxx0"), "");       // value 0 appends nothing
    EXPECT_EQ(UnscramblePassword("1xxxxxxg"), "");       // high digit no hex: 0
    EXPECT_EQ(UnscramblePassword("gxxxxxx4"), "\x04");   // low digit no hex: the high digit alone
    EXPECT_EQ(UnscramblePassword("1x2x3xxx6x6"), "ab");  // 11 characters: two pairs, from 10 and 8
}

}  // namespace
}  // namespace kiboro::core
