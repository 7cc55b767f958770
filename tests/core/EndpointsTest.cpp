/*
 * Pins down how the endpoint settings are built and read: the built-in defaults, the overlay of an
 * ini file's [Endpoints] section onto them, and the helpers ParseHostPort and IsOnHost that judge
 * host text. A typical case writes a small file into a temporary directory, loads it over
 * DefaultEndpoints() and compares fields. LoadEndpoints returns an optional error, so a false
 * result means the file was taken. Several refusal cases put a valid key ahead of the bad one, to
 * show that a refused file leaves even the settings read before the error as they were.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "core/Endpoints.h"
#include "core/Url.h"
#include "support/TrickyAddresses.h"

namespace kiboro::core {
namespace {

using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::TrickyAddress;

// The defaults come in three shapes that the loading tests below hold apart: the book store hosts
// pair a scheme with a host, the login and cart hosts are strings that begin with https, and the
// item, order and ask hosts are bare names.
TEST(Endpoints, DefaultsAreTheMarketplaceHostsAndTheProjectsOwnAddresses) {
    const Endpoints e = DefaultEndpoints();
    EXPECT_EQ(e.ItemHost, "item.rakuten.co.jp");
    // The book store's item pages are plain http, its order pages https.
    EXPECT_EQ(e.BooksHost.Origin(), "http://books.rakuten.co.jp");
    EXPECT_EQ(e.BooksStepHost.Origin(), "https://books.step.rakuten.co.jp");
    EXPECT_EQ(e.LoginHost, "https://grp01.id.rakuten.co.jp");
    EXPECT_EQ(e.AccountLoginHost, "https://login.account.rakuten.com");
    EXPECT_EQ(e.CartStepHost, "https://cart.step.rakuten.co.jp");
    EXPECT_EQ(e.OrderStepHost, "basket.step.rakuten.co.jp");
    EXPECT_EQ(e.AskStepHost, "ask.step.rakuten.co.jp");
    EXPECT_EQ(e.MarketDomain, ".rakuten.co.jp");
    EXPECT_EQ(e.AffiliateRedirectUrl, "");
    // No step host may be found inside another one by substring.
    const std::string steps[] = {e.OrderStepHost, e.BooksStepHost.host, e.AskStepHost, e.ReserveStepHost};
    for (const auto& a : steps) {
        for (const auto& b : steps) {
            // Addresses are compared, not texts, so an entry is skipped only against itself. Two
            // hosts with equal text would still fail, and so would an empty one, because find("")
            // succeeds at position 0.
            if (&a != &b) {
                EXPECT_EQ(b.find(a), std::string::npos) << a << " in " << b;
            }
        }
    }
    EXPECT_TRUE(e.VersionFileUrl.ends_with("/kiboro/version.txt"));
    for (const auto* url : {&e.HomePageUrl, &e.VersionFileUrl, &e.DownloadPageUrl}) {
        EXPECT_NE(url->find("kiboro.example"), std::string::npos) << *url;
    }
    EXPECT_EQ(e.TimeServer, "ntp.nict.jp:123");
    EXPECT_EQ(ParseHostPort(e.TimeServer), (HostPort{"ntp.nict.jp", 123}));
}

// The lower-case itemhost still sets ItemHost, the same key under [Other] is passed over although
// it comes first, and the unknown key causes no error. BooksHost is absent from the file and so
// keeps its default.
TEST(Endpoints, FileReplacesOnlyTheKeysItHolds) {
    TempDir dir;
    // The redirect value ends in an equals sign of its own, so its line has to be split at the
    // first one alone.
    WriteBytes(dir / "endpoints.ini",
               "[Other]\nItemHost=wrong\n[Endpoints]\nitemhost = item.localhost:8123\n"
               "AffiliateRedirectUrl=http://aff.localhost:8123/r?url=\nUnknown=x\n");
    Endpoints e = DefaultEndpoints();
    ASSERT_FALSE(LoadEndpoints(dir / "endpoints.ini", e));
    EXPECT_EQ(e.ItemHost, "item.localhost:8123");
    EXPECT_EQ(e.AffiliateRedirectUrl, "http://aff.localhost:8123/r?url=");
    EXPECT_EQ(e.BooksHost, DefaultEndpoints().BooksHost);
}

// A bare host takes the scheme its key has by default, http for BooksHost and https for
// BooksStepHost, while a written origin brings its own. What is stored is normalized: lower case,
// no closing slash, and no port that equals the scheme's default. So books.localhost:80 becomes
// books.localhost under http, as does a 443 under https.
TEST(Endpoints, BookStoreHostsTakeAnOriginOrABareHost) {
    struct Case {
        const char* name;
        // Ini lines put below the section header. A key left out of them must keep its default, as
        // BooksHost does in the row with capitals.
        const char* lines;
        HostOrigin books;
        HostOrigin booksStep;
    };
    const Case cases[] = {
        {"bare hosts keep the usual schemes",
         "BooksHost=books.localhost:8123\nBooksStepHost=books-step.localhost:8123\n",
         {"http", "books.localhost:8123"},
         {"https", "books-step.localhost:8123"}},
        {"origins set the scheme",
         "BooksHost=https://books.localhost:8124\nBooksStepHost=http://books-step.localhost:8123\n",
         {"https", "books.localhost:8124"},
         {"http", "books-step.localhost:8123"}},
        {"scheme and host in capitals and a closing slash",
         "BooksStepHost=HTTPS://Books-Step.localhost:8124/\n",
         DefaultEndpoints().BooksHost,
         {"https", "books-step.localhost:8124"}},
        {"the scheme's default port left out",
         "BooksHost=books.localhost:80\nBooksStepHost=https://books-step.localhost:443\n",
         {"http", "books.localhost"},
         {"https", "books-step.localhost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "endpoints.ini", std::string("[Endpoints]\n") + c.lines);
        Endpoints e = DefaultEndpoints();
        ASSERT_FALSE(LoadEndpoints(dir / "endpoints.ini", e));
        EXPECT_EQ(e.BooksHost, c.books);
        EXPECT_EQ(e.BooksStepHost, c.booksStep);
    }
}

// Loading is all or nothing. ItemHost is valid and stands before the refused BooksStepHost, yet
// after the error both hold their defaults; a loader that wrote each field as it read it would
// fail here.
TEST(Endpoints, BookStoreOriginsOfAnotherShapeAreAnErrorAndChangeNothing) {
    struct Case {
        const char* name;
        const char* value;
    };
    // A lone slash after the host is accepted by the test above, so the path row is about the text
    // that follows the slash.
    const Case cases[] = {
        {"another scheme", "ftp://books-step.localhost"},
        {"no host", "https://"},
        {"a path", "https://books-step.localhost:8124/rms/"},
        {"a query", "https://books-step.localhost:8124?x"},
        {"user information", "https://user@books-step.localhost:8124"},
        {"a space in the host", "https://books step.localhost"},
        {"a bare host with a path", "books-step.localhost/rms"},
        {"a bare host with user information", "user@books-step.localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "endpoints.ini",
                   std::string("[Endpoints]\nItemHost=item.localhost:8123\nBooksStepHost=") + c.value + "\n");
        Endpoints e = DefaultEndpoints();
        const auto error = LoadEndpoints(dir / "endpoints.ini", e);
        // Ends the test when there is no error, since the next check reads through the optional
        // and must not do so while it is empty.
        ASSERT_TRUE(error);
        EXPECT_NE(error->reason.find(std::string("BooksStepHost=") + c.value), std::string::npos)
            << error->reason;
        EXPECT_EQ(e.ItemHost, DefaultEndpoints().ItemHost);
        EXPECT_EQ(e.BooksStepHost, DefaultEndpoints().BooksStepHost);
    }
}

// Unlike the book store keys, these two do not have a bare host completed with a scheme: it is
// refused, and so is an empty value. Plain http is as acceptable as https.
TEST(Endpoints, TodaysLoginAndBasketApplicationAreTakenOnlyAsOrigins) {
    struct Case {
        const char* name;
        const char* value;
        const char* origin;  // nullptr: the file is refused
    };
    // The row with user information starts with the real login host, but in a URL the host is what
    // follows the @, here evil.example, so comparing the beginning of the text would not be
    // enough. The row in capitals shows the normalized form: lower case, with :443 and the closing
    // slash gone.
    const Case cases[] = {
        {"an https origin", "https://login.account.localhost:8124", "https://login.account.localhost:8124"},
        {"as the parser writes it", "HTTPS://Login.Account.localhost:443/",
         "https://login.account.localhost"},
        {"plain http", "http://login.account.localhost:8123", "http://login.account.localhost:8123"},
        {"a bare host", "login.account.localhost", nullptr},
        {"another scheme", "ftp://login.account.localhost", nullptr},
        {"a path", "https://login.account.localhost/sso/", nullptr},
        {"user information", "https://login.account.rakuten.com@evil.example", nullptr},
        {"empty", "", nullptr},
    };
    for (const char* key : {"AccountLoginHost", "CartStepHost"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + ": " + c.name);
            TempDir dir;
            WriteBytes(dir / "endpoints.ini", std::string("[Endpoints]\n") + key + "=" + c.value + "\n");
            Endpoints e = DefaultEndpoints();
            const auto error = LoadEndpoints(dir / "endpoints.ini", e);
            // Picks the field that belongs to the key under test. The string_view makes this a
            // comparison of text; two const char pointers would be compared by address.
            const std::string& field =
                std::string_view(key) == "CartStepHost" ? e.CartStepHost : e.AccountLoginHost;
            if (!c.origin) {
                ASSERT_TRUE(error);
                EXPECT_NE(error->reason.find(std::string(key) + "="), std::string::npos) << error->reason;
                // Both fields are checked whichever key was refused, so an error about one cannot
                // have changed the other.
                EXPECT_EQ(e.AccountLoginHost, DefaultEndpoints().AccountLoginHost);
                EXPECT_EQ(e.CartStepHost, DefaultEndpoints().CartStepHost);
                // The expected origin is null for a refused row, so the loop must move on before
                // the comparison at its end.
                continue;
            }
            ASSERT_FALSE(error) << error->reason;
            EXPECT_EQ(field, c.origin);
        }
    }
}

// These fields hold a host with an optional port and no scheme, so a value with a scheme is
// refused here although the login and cart keys demand one. An empty value is accepted; IsOnHost,
// tested below, then matches no address with it.
TEST(Endpoints, HostKeysTakeABareHostOnly) {
    struct Case {
        const char* name;
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {"a name", "basket.localhost", true},
        {"a name and a port", "basket.localhost:8124", true},
        {"a closing slash", "basket.localhost:8124/", true},
        {"empty: found nowhere", "", true},
        {"a path", "basket.localhost/rms", false},
        {"a scheme", "https://basket.localhost", false},
        {"user information", "user@basket.localhost", false},
        {"a query", "basket.localhost?x", false},
        {"a space", "basket localhost", false},
        {"a malformed port", "basket.localhost:x", false},
    };
    for (const char* key : {"ItemHost", "OrderStepHost", "AskStepHost", "ReserveStepHost"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + ": " + c.name);
            TempDir dir;
            // TimeServer goes first with a valid value that differs from the default, so a load
            // that stopped halfway through would leave a visible trace.
            WriteBytes(dir / "endpoints.ini",
                       std::string("[Endpoints]\nTimeServer=127.0.0.1:8125\n") + key + "=" + c.value + "\n");
            Endpoints e = DefaultEndpoints();
            const auto error = LoadEndpoints(dir / "endpoints.ini", e);
            // The error is negated to give "taken", and its reason is printed on a mismatch, or
            // the word "taken" when there was none.
            EXPECT_EQ(!error, c.taken) << (error ? error->reason : "taken");
            if (error) {
                // Fixes the wording as well as the quoted line, for example
                // "ItemHost=basket.localhost/rms is not a host".
                EXPECT_NE(error->reason.find(std::string(key) + "=" + c.value + " is not a host"),
                          std::string::npos)
                    << error->reason;
                EXPECT_EQ(e.TimeServer, DefaultEndpoints().TimeServer) << "nothing changes";
            }
        }
    }
}

// The form targets are compared with the host keys by parsed host and port, never searched.
TEST(Endpoints, AnAddressIsOnAHostByItsParsedHostAndPort) {
    struct Case {
        const char* name;
        const char* address;
        // Text as a host key would hold it. If it is empty, or carries more than a host and port,
        // it matches no address.
        const char* host;
        bool on;
    };
    // A missing port stands for the default of the address's scheme: https with :443 equals the
    // plain host, while basket.example:80 does not match an https address, which is on 443. Letter
    // case counts on neither side. Browsers read a backslash in an http address as a slash, so in
    // that row the host ends at evil.example and @basket.example falls into the path. The
    // javascript row contains a fitting address but is not one itself.
    const Case cases[] = {
        {"the host", "https://basket.example/rms/mall/basket/vc", "basket.example", true},
        {"either scheme", "http://basket.example/", "basket.example", true},
        {"the default port written", "https://basket.example:443/", "basket.example", true},
        {"the host's port", "https://basket.example:8124/x", "basket.example:8124", true},
        {"capitals on either side", "HTTPS://BASKET.example/", "Basket.Example", true},
        {"user information before it", "https://me@basket.example/", "basket.example", true},
        {"another port", "https://basket.example:8124/", "basket.example", false},
        {"no port where the host has one", "https://basket.example/", "basket.example:8124", false},
        {"the scheme's default where the host names the other's", "https://basket.example/",
         "basket.example:80", false},
        {"in the query", "https://evil.example/?basket.example", "basket.example", false},
        {"in the path", "https://evil.example/basket.example", "basket.example", false},
        {"as user information", "https://basket.example@evil.example/", "basket.example", false},
        {"behind a backslash", "https://evil.example\\@basket.example/", "basket.example", false},
        {"as a part of the host", "https://basket.example.evil.example/", "basket.example", false},
        {"a longer host ending in it", "https://ask.basket.example/", "basket.example", false},
        {"no http address", "javascript:void('https://basket.example/')", "basket.example", false},
        {"an empty host", "https://basket.example/", "", false},
        {"a host that is more than a host", "https://basket.example/x", "basket.example/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOnHost(c.address, c.host), c.on);
    }
}

class EndpointHostsAgreeWithTheParser : public testing::TestWithParam<TrickyAddress> {};

// Checks IsOnHost against ParseUrl instead of a list of answers. An address that ParseUrl refuses
// must be on none of these hosts, and one it accepts must be on a host exactly when HostAndPort()
// yields that text, so the two cannot drift apart on odd spellings.
TEST_P(EndpointHostsAgreeWithTheParser, OnTheHostTheParserNames) {
    const TrickyAddress& a = GetParam();
    const Result<Url> url = ParseUrl(a.address);
    for (const char* host : {"login.example", "evil.example", "127.0.0.1:8123", "[::1]"}) {
        SCOPED_TRACE(host);
        // The && keeps a failed parse from being dereferenced and makes false the expected answer
        // for it.
        EXPECT_EQ(IsOnHost(a.address, host), url && url->HostAndPort() == host);
    }
    // A row may match none of the four hosts above. Asking for the address's own host makes sure
    // that a function which always said no would fail.
    if (url) {
        EXPECT_TRUE(IsOnHost(a.address, url->HostAndPort()));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EndpointHostsAgreeWithTheParser,
                         testing::ValuesIn(testing_support::kTrickyAddresses),
                         testing_support::TrickyAddressName);

TEST(Endpoints, HostAndPortAreReadFromTheirText) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<HostPort> parsed;
    };
    // A port is one to five decimal digits with a value from 1 to 65535: 00123 gives 123, but
    // 000123 is refused for its length and 65536 for its value. Brackets are reserved for IPv6
    // addresses and are taken off the stored host. Without them ::1:123 is refused, since that
    // text is a complete IPv6 address in itself and the port could not be told apart.
    const Case cases[] = {
        {"a name", "ntp.example:123", HostPort{"ntp.example", 123}},
        {"an IPv4 address", "127.0.0.1:8125", HostPort{"127.0.0.1", 8125}},
        {"an IPv6 address in brackets", "[::1]:123", HostPort{"::1", 123}},
        {"an IPv6 address with a zone", "[fe80::1%eth0]:123", HostPort{"fe80::1%eth0", 123}},
        {"the highest port", "h:65535", HostPort{"h", 65535}},
        {"leading zeros", "h:00123", HostPort{"h", 123}},
        {"no port", "ntp.example", std::nullopt},
        {"an empty port", "ntp.example:", std::nullopt},
        {"port 0", "ntp.example:0", std::nullopt},
        {"port 65536", "ntp.example:65536", std::nullopt},
        {"six digits", "ntp.example:000123", std::nullopt},
        {"a sign", "ntp.example:+123", std::nullopt},
        {"a service name", "ntp.example:ntp", std::nullopt},
        {"no host", ":123", std::nullopt},
        {"an IPv6 address without brackets", "::1:123", std::nullopt},
        {"empty brackets", "[]:123", std::nullopt},
        {"a name in brackets", "[ntp.example]:123", std::nullopt},
        {"a path", "ntp.example/x:123", std::nullopt},
        {"a space", "ntp example:123", std::nullopt},
        {"a scheme", "udp://ntp.example:123", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseHostPort(c.text), c.parsed);
    }
}

TEST(Endpoints, TimeServerIsTakenOnlyAsHostAndPort) {
    TempDir dir;
    WriteBytes(dir / "good.ini", "[Endpoints]\nTimeServer=127.0.0.1:8125\n");
    Endpoints e = DefaultEndpoints();
    ASSERT_FALSE(LoadEndpoints(dir / "good.ini", e));
    EXPECT_EQ(e.TimeServer, "127.0.0.1:8125");

    // No port, port 0, a port above 65535 and an empty value. The last differs from the host keys
    // above, where empty is allowed.
    for (const char* value : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", ""}) {
        SCOPED_TRACE(value);
        WriteBytes(dir / "bad.ini",
                   std::string("[Endpoints]\nItemHost=item.localhost:8123\nTimeServer=") + value + "\n");
        // A fresh set of defaults, because e already holds the TimeServer loaded from good.ini.
        Endpoints kept = DefaultEndpoints();
        const auto error = LoadEndpoints(dir / "bad.ini", kept);
        ASSERT_TRUE(error);
        EXPECT_NE(error->reason.find(std::string("TimeServer=") + value), std::string::npos) << error->reason;
        EXPECT_EQ(kept.ItemHost, DefaultEndpoints().ItemHost);
        EXPECT_EQ(kept.TimeServer, DefaultEndpoints().TimeServer);
    }
}

// Both failing loads work on the same e, so the single check at the end covers the two of them.
TEST(Endpoints, MissingOrUnreadableFileIsAnErrorAndChangesNothing) {
    TempDir dir;
    Endpoints e = DefaultEndpoints();
    const auto missing = LoadEndpoints(dir / "none.ini", e);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->reason.find("none.ini"), std::string::npos);
    // The directory itself is passed as the file: the path exists but cannot be read as one, which
    // is a different failure from a missing file.
    EXPECT_TRUE(LoadEndpoints(dir.Path(), e));
    EXPECT_EQ(e.ItemHost, DefaultEndpoints().ItemHost);
}

}  // namespace
}  // namespace kiboro::core
