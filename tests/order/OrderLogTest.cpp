// The order log on real files: what a page that echoes the password puts into it.

#include "order/OrderLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace kiboro::order {
namespace {

// p&<w>"表 : the characters HTML escapes, and a Japanese one whose Shift_JIS trail byte is "\".
const std::string kPassword = "p&<w>\"\x95\x5C";

// One row of the echo table. The password stands in the row because two rows need one other than
// kPassword: "a b&" for the space sent as a plus, and "\xB1x" for half-width katakana.
struct EchoCase {
    const char* name;
    std::string password;  // CP932
    std::string page;      // the converted page source (CP932), holding the password in one form
    std::string logged;    // what the log holds of it
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages; without it the struct would be dumped as raw bytes.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class OrderLogTest : public testing::Test {
  protected:
    void SetUp() override {
        // The random number gives each test its own folder, so tests running in parallel processes
        // don't write to the same kiboro.log.
        Dir_ =
            std::filesystem::temp_directory_path() / ("kiboro-log-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_);
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    std::string ReadLog() const {
        // Binary mode keeps "\r\n" as two bytes on Windows, which the expected texts count on. A
        // missing file reads as an empty string.
        std::ifstream in(Dir_ / "kiboro.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path Dir_;
};

// Joins the folder fixture with the parameter interface, so the table tests reuse Dir_ and ReadLog
// while plain TEST_F tests stay on OrderLogTest.
class OrderLogEchoTest : public OrderLogTest, public testing::WithParamInterface<EchoCase> {};

TEST_P(OrderLogEchoTest, PasswordNeverReachesTheFile) {
    const EchoCase& c = GetParam();
    OrderLog log(Dir_ / "kiboro.log");
    log.SetSecret(c.password);
    log.Append(c.page);
    // The log object is still alive here, so Append must have put the line on disk by the time it
    // returns. Comparing the whole file also shows that the text around the password is unchanged.
    EXPECT_EQ(ReadLog(), c.logged + "\r\n");
}

// The attribute's closing quote follows the echo directly. In the AsItIs row the mask must
// therefore take the quote inside the password and leave this one.
const std::string kInput = "<input name=p value=\"";
const std::string kEnd = "\">";

// The mask is eight asterisks whatever the length of the echoed form: "%8E%B1x" for the password
// "\xB1x" gives value="********".
EchoCase Masked(const char* name, const std::string& echoed, const std::string& password = kPassword) {
    return {name, password, kInput + echoed + kEnd, kInput + "********" + kEnd};
}

// The page is both input and expected text, so a single changed byte fails the row.
EchoCase Kept(const char* name, const std::string& page) { return {name, kPassword, page, page}; }

// The kanji is 95 5C in CP932, E8 A1 A8 in UTF-8, C9 BD in EUC-JP, and U+8868, decimal 34920. The
// Kept rows miss by one step, such as 95 5D, %A9 or 34921, and so must not be masked.
INSTANTIATE_TEST_SUITE_P(
    Echoes, OrderLogEchoTest,
    testing::Values(
        Masked("AsItIs", kPassword), Masked("HtmlNamedReferences", "p&amp;&lt;w&gt;&quot;\x95\x5C"),
        Masked("HtmlNamedReferencesInCapitals", "p&AMP;&LT;w&GT;&QUOT;\x95\x5C"),
        Masked("HtmlNamedReferencesWithoutSemicolons", "p&amp&lt;w&gt&quot\x95\x5C"),
        Masked("HtmlDecimalReferences", "&#112;&#38;&#60;&#119;&#62;&#34;&#34920;"),
        Masked("HtmlHexadecimalReferences", "&#x70;&#X26;&#x3c;&#x0077;&#x3E;&#x22;&#x8868;"),
        Masked("PercentUtf8", "p%26%3Cw%3E%22%E8%A1%A8"),
        Masked("PercentUtf8LowerCase", "p%26%3cw%3e%22%e8%a1%a8"),
        Masked("PercentUtf8EveryByte", "%70%26%3C%77%3E%22%E8%A1%A8"),
        Masked("PercentEucJp", "p%26%3Cw%3E%22%C9%BD"), Masked("PercentShiftJis", "p%26%3Cw%3E%22%95%5C"),
        Masked("PercentShiftJisTrailByteAsItIs", "p%26%3Cw%3E%22%95\\"),
        Masked("EscapesMixed", "p&amp;%3C&#119;&gt;%22&#x8868;"), Masked("FormSpaceAsPlus", "a+b%26", "a b&"),
        Masked("HalfWidthKatakanaInEucJp", "%8E%B1x", "\xB1x"),
        EchoCase{
            "EveryEchoOfOnePage", kPassword,
            "<a href=\"/x?p=p%26%3Cw%3E%22%E8%A1%A8\">" + kPassword + "</a>p&amp;&lt;w&gt;&quot;\x95\x5C.",
            "<a href=\"/x?p=********\">********</a>********."},
        Kept("PartOfThePasswordStays", kInput + "p&amp;&lt;w&gt;&quot;" + kEnd),
        Kept("AnotherJapaneseCharacterStays", kInput + "p&amp;&lt;w&gt;&quot;\x95\x5D" + kEnd),
        Kept("AnotherPercentByteStays", kInput + "p%26%3Cw%3E%22%E8%A1%A9" + kEnd),
        Kept("AnotherCharacterReferenceStays", kInput + "p&amp;&lt;w&gt;&quot;&#34921;" + kEnd),
        Kept("PageWithoutThePassword", "<html>&amp; %26 &#34920;</html>")),
    [](const auto& info) { return std::string(info.param.name); });

// An empty string matches at every position, so it must not count as something to mask. The second
// line shows that a reference is also not decoded on its way into the log.
TEST_F(OrderLogTest, EmptySecretHidesNothing) {
    OrderLog log(Dir_ / "kiboro.log");
    log.SetSecret("");
    log.Append("page=1");
    log.Append("&amp;");
    EXPECT_EQ(ReadLog(), "page=1\r\n&amp;\r\n");
}

}  // namespace
}  // namespace kiboro::order
