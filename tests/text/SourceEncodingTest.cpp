/*
 * Checks that EncodeDocumentText turns UTF-8 text into the bytes of a named character set,
 * whatever the case of the name, and leaves the UTF-8 as it is when the set is unknown.
 */
#include "text/SourceEncoding.h"

#include <gtest/gtest.h>

namespace kiboro {
namespace {

struct Case {
    const char* name;
    const char* utf8;
    const char* characterSet;
    std::string expected;
};

class SourceEncodingTest : public ::testing::TestWithParam<Case> {};

TEST_P(SourceEncodingTest, ReencodesIntoTheDocumentsOwnSet) {
    const Case& c = GetParam();
    EXPECT_EQ(EncodeDocumentText(c.utf8, c.characterSet), c.expected);
}

// A character the set lacks becomes a decimal reference: 한 is U+D55C, hence 54620. In ISO-2022-JP,
// ESC $ B switches to the kanji set, "3Z" is 楽 (0xB3 0xDA without the high bits), and ESC ( B must
// follow to return to ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceEncodingTest,
    ::testing::Values(Case{"EucJpAsciiAndKanji", "<p>楽天</p>", "EUC-JP", "<p>\xB3\xDA\xC5\xB7</p>"},
                      Case{"EucJpWaveDashAsTheEngineDecodesIt", "\xEF\xBD\x9E", "EUC-JP", "\xA1\xC1"},
                      Case{"EucJpNecRow13", "①", "EUC-JP", "\xAD\xA1"},
                      Case{"EucJpCharacterItLacksBecomesAReference", "a한b", "EUC-JP", "a&#54620;b"},
                      Case{"EucJpNameInAnyCase", "楽", "euc-jp", "\xB3\xDA"},
                      Case{"ShiftJisIsTheWindowsSet", "①～", "Shift_JIS", "\x87\x40\x81\x60"},
                      Case{"StatefulSetEndsInAscii", "楽", "ISO-2022-JP", "\x1B$B3Z\x1B(B"},
                      Case{"Utf8Unchanged", "楽 한", "UTF-8", "楽 한"},
                      Case{"UnknownSetLeavesUtf8", "楽", "x-no-such-set", "楽"},
                      Case{"EmptyText", "", "EUC-JP", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
