/*
 * Checks how an address is broken into scheme, host and port, and how two addresses are compared
 * by them. A table of addresses with hand-written results pins ParseOrigin down first. A second
 * suite then sends a shared list of tricky addresses through both ParseOrigin and core::ParseUrl
 * and requires the same answer, so a change to one parser that the other doesn't follow shows up
 * here. The last two tests cover default ports in SameOrigin and OriginText. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/Url.h"
#include "order/UrlOrigin.h"
#include "support/TrickyAddresses.h"

namespace kiboro::order {
namespace {

// When parses is false the last three fields are not looked at; such rows fill them with "" and 0.
struct OriginCase {
    const char* name;
    const char* address;
    bool parses;
    const char* scheme;
    const char* host;
    int port;
};

class OriginTable : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTable, ParsesSchemeHostAndPort) {
    const OriginCase& c = GetParam();
    const auto origin = ParseOrigin(c.address);
    ASSERT_EQ(origin.has_value(), c.parses);
    // Reached without a value only when the row expects a refusal, since the ASSERT above has
    // stopped any mismatch. The optional must not be dereferenced then.
    if (!origin) return;
    EXPECT_EQ(origin->scheme, c.scheme);
    EXPECT_EQ(origin->host, c.host);
    EXPECT_EQ(origin->port, c.port);
}

// A port that isn't written comes from the scheme, 443 for https and 80 for http. In
// BackslashEndsTheHost the C++ literal holds one backslash; it ends the host as a slash would, so
// what follows the @ is path and not the host. 70000 is refused because a port ends at 65535. The
// row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, OriginTable,
    ::testing::Values(
        OriginCase{"HttpsDefaultPort", "https://grp01.id.rakuten.co.jp/rms/nid/login", true, "https",
                   "grp01.id.rakuten.co.jp", 443},
        OriginCase{"HttpExplicitPort", "http://login.localhost:8123", true, "http", "login.localhost", 8123},
        OriginCase{"CaseFolded", "HTTP://Login.LOCALHOST:8123/X", true, "http", "login.localhost", 8123},
        OriginCase{"QueryRightAfterHost", "http://a.example?x=http://b.example", true, "http", "a.example",
                   80},
        OriginCase{"FragmentRightAfterHost", "http://a.example#@b.example", true, "http", "a.example", 80},
        OriginCase{"UserInfoIsNotTheHost", "https://login.example@evil.example/", true, "https",
                   "evil.example", 443},
        OriginCase{"BackslashEndsTheHost", "https://evil.example\\@login.example/", true, "https",
                   "evil.example", 443},
        // A browser keeps the dot: it is another origin.
        OriginCase{"TrailingDot", "https://login.example./", true, "https", "login.example.", 443},
        OriginCase{"Ipv6Literal", "http://[::1]:8123/", true, "http", "[::1]", 8123},
        OriginCase{"OtherScheme", "ftp://login.example/", false, "", "", 0},
        OriginCase{"JavascriptScheme", "javascript:alert(1)", false, "", "", 0},
        OriginCase{"Relative", "/login", false, "", "", 0},
        // Slashes after the scheme are passed over, as a browser does.
        OriginCase{"ThreeSlashes", "http:///login", true, "http", "login", 80},
        OriginCase{"EmptyHost", "http://:8123/login", false, "", "", 0},
        OriginCase{"PortNotANumber", "http://login.example:80x/", false, "", "", 0},
        OriginCase{"PortOutOfRange", "http://login.example:70000/", false, "", "", 0},
        OriginCase{"Empty", "", false, "", "", 0}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

class OriginsAgreeWithTheParser : public ::testing::TestWithParam<testing_support::TrickyAddress> {};

TEST_P(OriginsAgreeWithTheParser, SameHostAndPort) {
    const testing_support::TrickyAddress& a = GetParam();
    const auto origin = ParseOrigin(a.address);
    const core::Result<core::Url> url = core::ParseUrl(a.address);
    // Both parsers must also refuse the same addresses. Once this holds, the check of origin alone
    // on the next line covers url too.
    ASSERT_EQ(origin.has_value(), url.has_value());
    if (!origin) return;
    EXPECT_EQ(origin->scheme, url->scheme);
    EXPECT_EQ(origin->host, url->host);
    EXPECT_EQ(origin->port, url->EffectivePort());
    EXPECT_EQ(OriginText(*origin), url->Origin());
}

// The rows come from the shared support header, so an address added there is tested here without a
// change to this file.
INSTANTIATE_TEST_SUITE_P(Rows, OriginsAgreeWithTheParser,
                         ::testing::ValuesIn(testing_support::kTrickyAddresses),
                         testing_support::TrickyAddressName);

TEST(SameOrigin, DefaultPortMatchesWrittenPort) {
    EXPECT_TRUE(SameOrigin("https://grp01.id.rakuten.co.jp:443/login", "https://grp01.id.rakuten.co.jp"));
    // Differs in scheme and, through the default, in port as well: 80 against 443.
    EXPECT_FALSE(SameOrigin("http://grp01.id.rakuten.co.jp/login", "https://grp01.id.rakuten.co.jp"));
    // An address that doesn't parse has no origin, so the answer is false and not an error.
    EXPECT_FALSE(SameOrigin("https://grp01.id.rakuten.co.jp/", "not an address"));
}

// A port is dropped only when it is the default of its own scheme: 443 goes from https and 80 from
// http, but 80 on https stays. The text also has scheme and host in lower case, and no path or
// query.
TEST(OriginText, DefaultPortsAreLeftOut) {
    for (const auto& [address, text] :
         {std::pair{"HTTPS://Basket.Example:443/cart?x=1", "https://basket.example"},
          std::pair{"http://basket.example:80/", "http://basket.example"},
          std::pair{"http://a.localhost:8124/b", "http://a.localhost:8124"},
          std::pair{"https://[::1]:80/", "https://[::1]:80"}}) {
        const auto origin = ParseOrigin(address);
        // Stops the whole test at the first address that doesn't parse, as the next line
        // dereferences the result; the message names the address because the loop has no trace.
        ASSERT_TRUE(origin) << address;
        EXPECT_EQ(OriginText(*origin), text);
    }
}

}  // namespace
}  // namespace kiboro::order
