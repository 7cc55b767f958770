// The password as the documents kiboro writes to disk may hold it: a serialised document in UTF-8
// (a run's saved page) and addresses, beside the converted CP932 sources of the order log
// (tests/order/OrderLogTest.cpp).

#include "text/SecretMask.h"

#include <gtest/gtest.h>

#include <string>

namespace kiboro {
namespace {

// p&<w>"表 in CP932: the characters HTML escapes, and a Japanese one whose Shift_JIS trail byte is
// "\". 表 is E8 A1 A8 in UTF-8 and C9 BD in EUC-JP.
const std::string kPassword = "p&<w>\"\x95\x5C";

struct MaskCase {
    const char* name;
    std::string secret;  // CP932
    std::string text;
    std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class SecretMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretMaskTest, HidesEveryFormOfTheSecret) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(SecretMask(c.secret).Masked(c.text), c.masked);
}

MaskCase Hidden(const char* name, const std::string& before, const std::string& echoed,
                const std::string& after, const std::string& secret = kPassword) {
    return {name, secret, before + echoed + after, before + "********" + after};
}

MaskCase Kept(const char* name, const std::string& text, const std::string& secret = kPassword) {
    return {name, secret, text, text};
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SecretMaskTest,
    testing::Values(
        // How a document's serialisation writes a text copied into it: "&", "<" and ">" escaped,
        // the rest in UTF-8.
        Hidden("SerialisedText", "<span>", "p&amp;&lt;w&gt;\"\xE8\xA1\xA8", "</span>"),
        // ... and an attribute value: "&" and '"' escaped.
        Hidden("SerialisedAttribute", "<b data-p=\"", "p&amp;<w>&quot;\xE8\xA1\xA8", "\">"),
        Hidden("Utf8AsItIs", "<p>", "p&<w>\"\xE8\xA1\xA8", "</p>"),
        Hidden("EucJpAsItIs", "<p>", "p&<w>\"\xC9\xBD", "</p>"),
        Hidden("ShiftJisAsItIs", "<p>", kPassword, "</p>"),
        Hidden("PercentEncodedInAnAddress", "https://a.localhost/next?p=", "p%26%3Cw%3E%22%E8%A1%A8", "&x=1"),
        Hidden("PercentEncodedLowerCaseEveryByte", "/?p=", "%70%26%3c%77%3e%22%e8%a1%a8", ""),
        Hidden("PercentSignAsItIs", "a=", "5%25", "", "5%25"),
        Hidden("PercentSignEncoded", "a=", "5%2525", "", "5%25"),
        Hidden("SpaceAsPlusPercentOrItself", "q=", "a+b%20c d", "", "a b c d"),
        Hidden("HalfWidthKatakanaInUtf8AndEucJp", "", "\xEF\xBD\xB1%8E%B1", "", "\xB1\xB1"),
        Hidden("NumericReferencesOfEveryCharacter", "", "&#112;&#x26;&#60;&#X77;&#62;&#34;&#x8868;", ""),
        MaskCase{
            "EveryOccurrence", kPassword,
            "<a href=\"/x?p=p%26%3Cw%3E%22%E8%A1%A8\">p&amp;&lt;w&gt;\"\xE8\xA1\xA8</a>p&<w>\"\xE8\xA1\xA8",
            "<a href=\"/x?p=********\">********</a>********"},
        MaskCase{"OverlappingOccurrencesHiddenFromTheFirst", "aa", "aaa", "********a"},
        Kept("PartOfTheSecretStays", "<span>p&amp;&lt;w&gt;\"</span>"),
        Kept("AnotherCharacterInUtf8Stays", "p&amp;&lt;w&gt;\"\xE8\xA1\xA9"),
        Kept("AnotherPercentByteStays", "p%26%3Cw%3E%22%E8%A1%A9"),
        Kept("NoSecretHidesNothing", "p&amp;&lt;w&gt;\"\xE8\xA1\xA8", "")),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
