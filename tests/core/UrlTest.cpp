#include "core/Url.h"

#include <gtest/gtest.h>

#include "support/TrickyAddresses.h"

namespace kiboro::core {
namespace {

using testing_support::TrickyAddress;

class UrlAsBrowsersReadIt : public testing::TestWithParam<TrickyAddress> {};

TEST_P(UrlAsBrowsersReadIt, NamesTheHostAndTarget) {
    const TrickyAddress& a = GetParam();
    const Result<Url> url = ParseUrl(a.address);
    if (a.hostAndPort == nullptr) {
        ASSERT_FALSE(url) << "read as " << url->HostAndPort();
        EXPECT_FALSE(url.error().reason.empty());
        return;
    }
    ASSERT_TRUE(url) << url.error().reason;
    EXPECT_EQ(url->HostAndPort(), a.hostAndPort);
    EXPECT_EQ(url->Target(), a.target);
}

INSTANTIATE_TEST_SUITE_P(Rows, UrlAsBrowsersReadIt, testing::ValuesIn(testing_support::kTrickyAddresses),
                         testing_support::TrickyAddressName);

TEST(Url, PartsOfAnAddress) {
    const Result<Url> url = ParseUrl("HTTPS://me:secret@Basket.Example:0443/a/b?c=d#e");
    ASSERT_TRUE(url) << url.error().reason;
    EXPECT_EQ(url->scheme, "https");
    EXPECT_TRUE(url->userInfo);
    EXPECT_EQ(url->host, "basket.example");
    EXPECT_EQ(url->port, 443);
    EXPECT_EQ(url->EffectivePort(), 443);
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "c=d");
    EXPECT_EQ(url->fragment, "e");
    EXPECT_EQ(url->Origin(), "https://basket.example");

    const Result<Url> bare = ParseUrl("http://basket.example");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->userInfo);
    EXPECT_FALSE(bare->port);
    EXPECT_EQ(bare->EffectivePort(), 80);
    EXPECT_EQ(bare->path, "/");
    EXPECT_FALSE(bare->query);
    EXPECT_FALSE(bare->fragment);
}

struct RelativeCase {
    const char* name;
    const char* base;
    const char* address;
    const char* resolved;  // origin and target; nullptr: refused
};

void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }

class UrlOnAPage : public testing::TestWithParam<RelativeCase> {};

TEST_P(UrlOnAPage, ResolvesAsABrowserDoes) {
    const RelativeCase& c = GetParam();
    const Result<Url> base = ParseUrl(c.base);
    ASSERT_TRUE(base);
    const Result<Url> url = ParseUrl(c.address, *base);
    if (c.resolved == nullptr) {
        EXPECT_FALSE(url) << "read as " << url->Origin() << url->Target();
        return;
    }
    ASSERT_TRUE(url) << url.error().reason;
    EXPECT_EQ(url->Origin() + url->Target(), c.resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UrlOnAPage,
    testing::Values(
        RelativeCase{"FullAddressStands", "http://a.test/x/y", "https://b.test:81/z?q",
                     "https://b.test:81/z?q"},
        RelativeCase{"SlashReplacesPathAndQuery", "http://a.test:8080/x/y?old", "/z?new",
                     "http://a.test:8080/z?new"},
        RelativeCase{"BackslashToo", "http://a.test/x/y", "\\z", "http://a.test/z"},
        RelativeCase{"SegmentReplacesLastSegment", "http://a.test/dir/start?old", "final?new",
                     "http://a.test/dir/final?new"},
        RelativeCase{"SegmentAfterTrailingSlash", "http://a.test/dir/", "final", "http://a.test/dir/final"},
        RelativeCase{"SegmentAtRoot", "http://a.test", "final", "http://a.test/final"},
        RelativeCase{"DotSegments", "http://a.test/a/b/c", "../d/./e", "http://a.test/a/d/e"},
        RelativeCase{"DotsAboveTheRoot", "http://a.test/a", "../../d", "http://a.test/d"},
        RelativeCase{"QueryOnly", "http://a.test/dir/start?old", "?new", "http://a.test/dir/start?new"},
        RelativeCase{"FragmentOnlyKeepsTheQuery", "http://a.test/dir/start?old", "#f",
                     "http://a.test/dir/start?old"},
        RelativeCase{"EmptyIsTheBase", "http://a.test/dir/start?old#f", "", "http://a.test/dir/start?old"},
        RelativeCase{"TwoSlashesNameAnotherHost", "https://a.test/x", "//b.test:8124/y",
                     "https://b.test:8124/y"},
        RelativeCase{"TwoBackslashesToo", "https://a.test/x", "\\\\b.test\\y", "https://b.test/y"},
        RelativeCase{"SameSchemeWithoutSlashesIsRelative", "http://a.test/dir/start", "http:final",
                     "http://a.test/dir/final"},
        RelativeCase{"OtherSchemeWithoutSlashesNamesAHost", "http://a.test/dir/start", "https:final",
                     "https://final/"},
        RelativeCase{"OtherSchemeRefused", "http://a.test/", "mailto:me@a.test", nullptr},
        RelativeCase{"MalformedHostRefused", "http://a.test/", "//b b/", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::core
