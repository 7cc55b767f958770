#include "net/HttpUrl.h"

#include <gtest/gtest.h>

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
    const Result<HttpUrl> parsed = ParseHttpUrl(c.address);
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
        ParseCase{"DotSegmentsKept", "http://example.test/a/../b", "example.test", 80, "/a/../b"},
        ParseCase{"HighBytesKept", "http://example.test/\x83\x65", "example.test", 80, "/\x83\x65"},
        ParseCase{"Empty", "", nullptr, 0, nullptr},
        ParseCase{"Https", "https://example.test/a", nullptr, 0, nullptr},
        ParseCase{"OtherScheme", "ftp://example.test/a", nullptr, 0, nullptr},
        ParseCase{"NoScheme", "example.test/a", nullptr, 0, nullptr},
        ParseCase{"NoHost", "http:///a", nullptr, 0, nullptr},
        ParseCase{"PortWithoutHost", "http://:80/a", nullptr, 0, nullptr},
        ParseCase{"SingleSlash", "http:/example.test/a", nullptr, 0, nullptr},
        ParseCase{"PortZero", "http://example.test:0/", nullptr, 0, nullptr},
        ParseCase{"PortTooLarge", "http://example.test:65536/", nullptr, 0, nullptr},
        ParseCase{"PortNotNumber", "http://example.test:8o/", nullptr, 0, nullptr},
        ParseCase{"BlankInPath", "http://example.test/a b", nullptr, 0, nullptr},
        ParseCase{"LineBreakInPath", "http://example.test/a\r\nX-Extra: 1", nullptr, 0, nullptr},
        ParseCase{"LineBreakInHost", "http://example.test\r\nX-Extra: 1/", nullptr, 0, nullptr},
        ParseCase{"UnclosedIpv6", "http://[::1/a", nullptr, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostHeaderTest, NamesThePortOnlyWhenNotEighty) {
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test:80/")), "example.test");
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test/")), "example.test");
    EXPECT_EQ(HostHeader(*ParseHttpUrl("http://example.test:8080/")), "example.test:8080");
}

struct LocationCase {
    const char* name;
    const char* current;
    const char* location;
    const char* next;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class ResolveLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocationTest, FollowsAsHttpDoes) {
    const LocationCase& c = GetParam();
    EXPECT_EQ(ResolveLocation(*ParseHttpUrl(c.current), c.location), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ResolveLocationTest,
    ::testing::Values(LocationCase{"FullAddressStands", "http://a.test/x/y", "http://b.test:81/z?q",
                                   "http://b.test:81/z?q"},
                      LocationCase{"HttpsStandsAndIsRefusedLater", "http://a.test/x", "https://a.test/x",
                                   "https://a.test/x"},
                      LocationCase{"SlashReplacesPathAndQuery", "http://a.test:8080/x/y?old", "/z?new",
                                   "http://a.test:8080/z?new"},
                      LocationCase{"SegmentReplacesLastSegment", "http://a.test/dir/start?old", "final?new",
                                   "http://a.test:80/dir/final?new"},
                      LocationCase{"SegmentAfterTrailingSlash", "http://a.test/dir/", "final",
                                   "http://a.test:80/dir/final"},
                      LocationCase{"SegmentAtRoot", "http://a.test", "final", "http://a.test:80/final"},
                      LocationCase{"DotSegmentsPassedOn", "http://a.test/a/b/c", "../d",
                                   "http://a.test:80/a/b/../d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::net
