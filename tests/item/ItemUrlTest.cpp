/*
 * Checks the two functions that turn addresses into item page addresses: one rewrites book
 * addresses into a single form, the other takes the address out of a dropped text. Both are plain
 * text functions that get the hosts as endpoints, so the tests need neither browser nor network.
 * Each table lists inputs with their exact results, and a separate test follows each table for a
 * case that does not fit it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "item/ItemUrl.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

// Sets only the fields these tests rely on and leaves the others at their defaults. The market
// domain starts with a dot, so it matches the end of any host below it.
core::Endpoints MarketEndpoints() {
    core::Endpoints e;
    e.ItemHost = "item.rakuten.co.jp";
    e.BooksHost.host = "books.rakuten.co.jp";
    e.MarketDomain = ".rakuten.co.jp";
    return e;
}

struct NormalizeCase {
    const char* name;
    // The address as given, and next to it the whole expected result; an address that must stay
    // untouched has the same text in both.
    std::string in;
    std::string expected;
};

class NormalizeItemUrlTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeItemUrlTest, GivesTheItemPageAddress) {
    EXPECT_EQ(NormalizeItemUrl(GetParam().in, MarketEndpoints()), GetParam().expected);
}

// For a book number, the closing slash goes and the item step is put before the number: /rb/12345/
// becomes /rb/item/12345. On the item host, the host with /book/ is replaced wherever it occurs,
// even twice in one address. The slash after book is part of the match, which keeps a shop named
// bookshop unchanged.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NormalizeItemUrlTest,
    testing::Values(
        NormalizeCase{"BookNumberWithClosingSlash", "http://books.rakuten.co.jp/rb/12345/",
                      "http://books.rakuten.co.jp/rb/item/12345"},
        NormalizeCase{"BookNumberWithoutClosingSlash", "http://books.rakuten.co.jp/rb/12345",
                      "http://books.rakuten.co.jp/rb/item/12345"},
        NormalizeCase{"BookItemAddressUnchanged", "http://books.rakuten.co.jp/rb/item/12345/",
                      "http://books.rakuten.co.jp/rb/item/12345/"},
        NormalizeCase{"ItemHostBookPath", "http://item.rakuten.co.jp/book/12345/",
                      "http://books.rakuten.co.jp/rb/item/12345/"},
        NormalizeCase{"ItemHostBookPathTwice",
                      "http://item.rakuten.co.jp/book/1/?r=item.rakuten.co.jp/book/2",
                      "http://books.rakuten.co.jp/rb/item/1/?r=books.rakuten.co.jp/rb/item/2"},
        NormalizeCase{"ItemHostBookWithoutSlashAfterIsUnchanged", "http://item.rakuten.co.jp/bookshop/1/",
                      "http://item.rakuten.co.jp/bookshop/1/"},
        NormalizeCase{"OrdinaryItemUnchanged", "http://item.rakuten.co.jp/shop/item-1/",
                      "http://item.rakuten.co.jp/shop/item-1/"},
        NormalizeCase{"BookQueryAfterLastSlash", "http://books.rakuten.co.jp/rb/12345/?x=1",
                      "http://books.rakuten.co.jp/rb/12345/item/?x=1"},
        NormalizeCase{"BookHostWithoutSlashUnchanged", "books.rakuten.co.jp", "books.rakuten.co.jp"},
        NormalizeCase{"BookHostWithOnlyClosingSlash", "books.rakuten.co.jp/", "books.rakuten.co.jp/"},
        NormalizeCase{"BookHostCaseCounts", "http://BOOKS.rakuten.co.jp/rb/12345/",
                      "http://BOOKS.rakuten.co.jp/rb/12345/"},
        NormalizeCase{"OtherSiteUnchanged", "http://example.localhost/rb/12345/",
                      "http://example.localhost/rb/12345/"},
        NormalizeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<NormalizeCase>& info) { return std::string(info.param.name); });

// With empty hosts, a bare search for host plus path would find /book/ in any address. The
// unchanged result shows that an unset host must not count as a match.
TEST(NormalizeItemUrl, EmptyEndpointsMatchNothing) {
    EXPECT_EQ(NormalizeItemUrl("http://x.localhost/book/1/", core::Endpoints{}),
              "http://x.localhost/book/1/");
}

struct DropCase {
    const char* name;
    std::string dropped;
    // Empty when the dropped text gives no address to add, which is different from an empty
    // address.
    std::optional<std::string> expected;
};

class ExtractDroppedUrlTest : public testing::TestWithParam<DropCase> {};

TEST_P(ExtractDroppedUrlTest, GivesTheAddressToAdd) {
    EXPECT_EQ(ExtractDroppedUrl(GetParam().dropped, MarketEndpoints()), GetParam().expected);
}

// An address needs the market domain followed by a slash, in either case of letters. If it has a
// redirect or r2 key, the text after the key is decoded and returned up to its end, so &k=v stays
// attached. r2 wins in both orders; when it comes first, the redirect part remains as its tail.
INSTANTIATE_TEST_SUITE_P(
    Drops, ExtractDroppedUrlTest,
    testing::Values(
        DropCase{"PlainItemAddress", "http://item.rakuten.co.jp/shop/a/",
                 "http://item.rakuten.co.jp/shop/a/"},
        DropCase{"RedirectKey",
                 "http://hb.afl.rakuten.co.jp/x?redirect=http%3A%2F%2Fitem.rakuten.co.jp%2Fs%2Fa%2F",
                 "http://item.rakuten.co.jp/s/a/"},
        DropCase{"R2WinsWhenFirst",
                 "http://grp.rakuten.co.jp/x?r2=http%3A%2F%2Fa%2F&redirect=http%3A%2F%2Fb%2F",
                 "http://a/&redirect=http://b/"},
        DropCase{"R2WinsWhenSecond",
                 "http://grp.rakuten.co.jp/x?redirect=http%3A%2F%2Fb%2F&r2=http%3A%2F%2Fa%2F", "http://a/"},
        DropCase{"RestOfQueryGoesWithIt", "http://r.rakuten.co.jp/?redirect=http%3A%2F%2Fc%2F%3Fq%3D1&k=v",
                 "http://c/?q=1&k=v"},
        DropCase{"CapitalDomainKeepsCase", "HTTP://ITEM.RAKUTEN.CO.JP/Shop/Item/",
                 "HTTP://ITEM.RAKUTEN.CO.JP/Shop/Item/"},
        DropCase{"CapitalKeyCutFromDroppedText", "http://x.rakuten.co.jp/?REDIRECT=Http%3A%2F%2FAb%2F",
                 "Http://Ab/"},
        DropCase{"OtherSite", "http://example.localhost/item/", std::nullopt},
        DropCase{"DomainWithoutSlash", "http://item.rakuten.co.jp", std::nullopt},
        DropCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// In CP932 the capital Ａ is 82 60 and the small ａ is 82 81, two bytes each. A copy of another
// length would make the cut start at the wrong byte of the dropped text.
TEST(ExtractDroppedUrl, FullWidthCapitalsFoldWithoutShiftingTheCut) {
    // Full-width "Ａ" before the key: the lower-case copy keeps its two bytes, so the cut position holds.
    const std::string dropped = Utf8ToCp932("http://x.rakuten.co.jp/Ａ?redirect=http%3A%2F%2Fz%2F");
    EXPECT_EQ(ExtractDroppedUrl(dropped, MarketEndpoints()), std::optional<std::string>("http://z/"));
}

}  // namespace
}  // namespace kiboro
