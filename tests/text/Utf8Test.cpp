/*
 * Checks that IsValidUtf8 and ValidUtf8 agree on each input: valid bytes come back unchanged,
 * embedded NUL included, and broken ones are mended with U+FFFD.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kiboro {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string mended;  // what ValidUtf8 makes of bytes
};

const std::string kFffd = "\xEF\xBF\xBD";

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, CheckedAndMended) {
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
    EXPECT_EQ(ValidUtf8(GetParam().bytes), GetParam().mended);
}

// Each offending byte gets its own U+FFFD, so a cut-off E5 95 gives two and the surrogate ED A0 80
// three. ASCII after a broken sequence is kept: of 8F A4 95 69 the last byte survives as "i". F4
// 90 80 80 would be 0x110000, one past the highest code point. Literals are split after an escape
// such as \x80 because a following "b" would be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    testing::Values(Utf8Case{"Empty", "", true, ""},
                    Utf8Case{"AsciiWithNul", std::string("a\0b", 3), true, std::string("a\0b", 3)},
                    Utf8Case{"TwoThreeAndFourBytes", "\xC3\xA9\xE5\x95\x86\xF0\x9F\x98\x80", true,
                             "\xC3\xA9\xE5\x95\x86\xF0\x9F\x98\x80"},
                    Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
                    Utf8Case{"StrayContinuation",
                             "a\x80"
                             "b",
                             false, "a" + kFffd + "b"},
                    Utf8Case{"OverlongTwoBytes", "\xC0\xAF", false, kFffd + kFffd},
                    Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false, kFffd + kFffd + kFffd},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
                    Utf8Case{"AboveTheHighest", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
                    Utf8Case{"CutShortAtTheEnd", "x\xE5\x95", false, "x" + kFffd + kFffd},
                    Utf8Case{"CutShortByAnAsciiByte",
                             "\xE5"
                             "a",
                             false, kFffd + "a"},
                    Utf8Case{"ShiftJisBytes", "\x8F\xA4\x95\x69", false, kFffd + kFffd + kFffd + "i"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
