#include "net/HttpUrl.h"

#include <gtest/gtest.h>

#include "core/Url.h"
#include "support/TrickyAddresses.h"

namespace kiboro::net {
namespace {

struct ParseCase {
    const char* name;
    const char* address;
    const char* host;  // nullptr: the address is refused
    int port;
    const char* target;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHttpUrlTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHttpUrlTest, SplitsOrRefuses) {
    const ParseCase& c = GetParam();
    const core::Result<HttpUrl> parsed = ParseHttpUrl(c.address);
    if (c.host == nullptr) {
        ASSERT_FALSE(parsed) << "accepted " << c.address;
        EXPECT_FALSE(parsed.error().reason.empty());
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error().reason;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseHttpUrlTest,
    ::testing::Values(
        ParseCase{"PathAndQueryUnchanged", "http://example.test/kiboro/version.txt?a=%41+b", "example.test",
                  80, "/kiboro/version.txt?a=%41+b"},
        ParseCase{"NoPathIsSlash", "http://example.test", "example.test", 80, "/"},
        ParseCase{"QueryWithoutPath", "http://example.test?x=1", "example.test", 80, "/?x=1"},
        ParseCase{"SchemeInUpperCase", "HTTP://example.test/a", "example.test", 80, "/a"},
        ParseCase{"PortNamed", "http://item.localhost:8123/x", "item.localhost", 8123, "/x"},
        ParseCase{"EmptyPortIsEighty", "http://example.test:/x", "example.test", 80, "/x"},
        ParseCase{"FragmentNeverSent", "http://example.test/a?b#c", "example.test", 80, "/a?b"},
        ParseCase{"UserInfoNeverSent", "http://user:secret@example.test/a", "example.test", 80, "/a"},
        ParseCase{"Ipv6Literal", "http://[::1]:8080/a", "[::1]", 8080, "/a"},
        // What a browser would request: dot segments resolved, the rest percent-encoded, so that
        // nothing can end the request line early.
        ParseCase{"DotSegmentsResolved", "http://example.test/a/../b", "example.test", 80, "/b"},
        ParseCase{"HighBytesEncoded", "http://example.test/\x83\x65", "example.test", 80, "/%83e"},
        ParseCase{"BlankInPathEncoded", "http://example.test/a b", "example.test", 80, "/a%20b"},
        ParseCase{"LineBreakInPathDropped", "http://example.test/a\r\nX-Extra: 1", "example.test", 80,
                  "/aX-Extra:%201"},
        ParseCase{"SingleSlash", "http:/example.test/a", "example.test", 80, "/a"},
        ParseCase{"Empty", "", nullptr, 0, nullptr},
        ParseCase{"Https", "https://example.test/a", nullptr, 0, nullptr},
        ParseCase{"OtherScheme", "ftp://example.test/a", nullptr, 0, nullptr},
        ParseCase{"NoScheme", "example.test/a", nullptr, 0, nullptr},
        ParseCase{"NoHost", "http://", nullptr, 0, nullptr},
        ParseCase{"PortWithoutHost", "http://:80/a", nullptr, 0, nullptr},
        ParseCase{"PortZero", "http://example.test:0/", nullptr, 0, nullptr},
        ParseCase{"PortTooLarge", "http://example.test:65536/", nullptr, 0, nullptr},
        ParseCase{"PortNotNumber", "http://example.test:8o/", nullptr, 0, nullptr},
        ParseCase{"LineBreakInHost", "http://example.test\r\nX-Extra: 1/", nullptr, 0, nullptr},
        ParseCase{"UnclosedIpv6", "http://[::1/a", nullptr, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostHeaderTest, NamesThePortOnlyWhenNotEighty) {
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test:80/")), "example.test");
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test/")), "example.test");
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test:8080/")), "example.test:8080");
}

class HttpUrlAgreesWithTheParser : public ::testing::TestWithParam<testing_support::TrickyAddress> {};

TEST_P(HttpUrlAgreesWithTheParser, FetchesWhatABrowserWould) {
    const testing_support::TrickyAddress& a = GetParam();
    const core::Result<HttpUrl> parsed = ParseHttpUrl(a.address);
    const core::Result<core::Url> url = core::ParseUrl(a.address);
    if (!url || url->scheme != "http") {
        EXPECT_FALSE(parsed) << "fetched from " << parsed->host;
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error().reason;
    EXPECT_EQ(parsed->host, url->host);
    EXPECT_EQ(parsed->port, url->EffectivePort());
    EXPECT_EQ(parsed->target, url->Target());
    EXPECT_EQ(HostHeader(*parsed), url->HostAndPort());
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpUrlAgreesWithTheParser,
                         ::testing::ValuesIn(testing_support::kTrickyAddresses),
                         testing_support::TrickyAddressName);

struct LocationCase {
    const char* name;
    const char* current;
    const char* location;
    const char* host;  // nullptr: not followed
    int port;
    const char* target;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class ResolveLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocationTest, FollowsAsABrowserDoes) {
    const LocationCase& c = GetParam();
    const core::Result<HttpUrl> next = ResolveLocation(*ParseHttpUrl(c.current), c.location);
    if (c.host == nullptr) {
        ASSERT_FALSE(next) << "followed to " << next->host;
        EXPECT_FALSE(next.error().reason.empty());
        return;
    }
    ASSERT_TRUE(next) << next.error().reason;
    EXPECT_EQ(next->host, c.host);
    EXPECT_EQ(next->port, c.port);
    EXPECT_EQ(next->target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ResolveLocationTest,
    ::testing::Values(
        LocationCase{"FullAddressStands", "http://a.test/x/y", "http://b.test:81/z?q", "b.test", 81, "/z?q"},
        LocationCase{"HttpsIsNotFollowed", "http://a.test/x", "https://a.test/x", nullptr, 0, nullptr},
        LocationCase{"SlashReplacesPathAndQuery", "http://a.test:8080/x/y?old", "/z?new", "a.test", 8080,
                     "/z?new"},
        LocationCase{"SegmentReplacesLastSegment", "http://a.test/dir/start?old", "final?new", "a.test", 80,
                     "/dir/final?new"},
        LocationCase{"SegmentAfterTrailingSlash", "http://a.test/dir/", "final", "a.test", 80, "/dir/final"},
        LocationCase{"SegmentAtRoot", "http://a.test", "final", "a.test", 80, "/final"},
        LocationCase{"DotSegmentsResolved", "http://a.test/a/b/c", "../d", "a.test", 80, "/a/d"},
        LocationCase{"QueryOnly", "http://a.test:8080/x?old", "?new", "a.test", 8080, "/x?new"},
        LocationCase{"TwoSlashesNameAnotherHost", "http://a.test/x", "//b.test:8124/y", "b.test", 8124, "/y"},
        LocationCase{"BackslashesToo", "http://a.test/x", "\\\\b.test\\y", "b.test", 80, "/y"},
        LocationCase{"MalformedHostIsNotFollowed", "http://a.test/x", "//b b/", nullptr, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::net
