// The marketplace simulator over real HTTP and HTTPS: routing by Host and scheme, the test
// certificate, EUC-JP pages, the order steps with a session, the request log, the endpoints file and
// the scenario switches; its time server.
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "MarketSim.h"
#include "SimAppPages.h"
#include "SimCertificate.h"
#include "SimEncoding.h"
#include "SimScenarios.h"
#include "net/Sntp.h"

namespace kiboro::test {
namespace {

using marketsim::JsonValue;

X509* SimCertificate() {
    // A length of -1 makes OpenSSL measure the text up to its terminating zero. The BIO only reads
    // the built-in text and can go as soon as the certificate is parsed. The caller owns the
    // result and frees it with X509_free; it is null when the text cannot be parsed.
    BIO* bio = BIO_new_mem_buf(marketsim::kCertificatePem, -1);
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

// A store that trusts the simulator's certificate and nothing else.
X509_STORE* SimCertificateStore() {
    X509_STORE* store = X509_STORE_new();
    X509* certificate = SimCertificate();
    X509_STORE_add_cert(store, certificate);
    // The store takes its own reference when the certificate is added, so the local one is
    // released here. The store itself belongs to the caller.
    X509_free(certificate);
    return store;
}

// Names the listener a client connects to. PortOf finds it for a site, ClientOf turns it into an
// origin.
enum class Port { Http, Https };

// A client of one of the simulator's ports on 127.0.0.1. The https client checks the server's
// certificate against trust, by default the simulator's certificate alone.
std::unique_ptr<httplib::Client> ClientOf(const MarketSim& sim, Port port,
                                          X509_STORE* trust = SimCertificateStore()) {
    // The default argument is evaluated anew for each call that leaves trust out, so every client
    // gets a store of its own and none is shared or freed twice.
    const std::string origin = port == Port::Https ? "https://127.0.0.1:" + std::to_string(sim.HttpsPort())
                                                   : "http://127.0.0.1:" + std::to_string(sim.Port());
    auto client = std::make_unique<httplib::Client>(origin);
    if (port == Port::Https) {
        client->enable_server_certificate_verification(true);
        // The client takes over the store. With a null trust nothing is set and the client falls
        // back on its default certificates, which is how the certificate test gets a client that
        // does not know the simulator.
        if (trust) client->set_ca_cert_store(trust);
    } else {
        // A plain http client has no use for the store, yet the default argument has made one, so
        // it is freed here. Freeing null does nothing.
        X509_STORE_free(trust);
    }
    // Some tests have the simulator hold its answer back while the client waits. The limit leaves
    // room for that and still ends a wait that nobody releases.
    client->set_read_timeout(30, 0);
    return client;
}

std::int64_t UnixMicroseconds() {
    // Wall-clock time, because the tests compare it with the t_us values that the simulator writes
    // to its log. A clock set back during a test would upset those comparisons.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The one log line of the request for path; a Null value when there is none, or more than one.
JsonValue RequestLine(const MarketSim& sim, std::string_view path) {
    JsonValue found;
    int count = 0;
    for (auto& line : sim.Requests()) {
        if (line.TextOf("path") != path) continue;
        found = std::move(line);
        ++count;
    }
    // A later match replaces the earlier one, so the count decides. Two requests for the same path
    // give a Null value, which is why the tests that use this give each request a path of its own.
    return count == 1 ? found : JsonValue{};
}

// The text of the script element whose id is exactly id; nothing when the page has none.
std::optional<std::string> ScriptText(const std::string& page, std::string_view id) {
    // The closing quote and bracket make the match exact: looking for item-page-app-data passes
    // over an id that goes on with a hyphen and more text. It also means that id has to be the
    // last attribute of the tag.
    const std::string open = "id=\"" + std::string(id) + "\">";
    const std::size_t at = page.find(open);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + open.size();
    // Without a closing tag the length comes out larger than what is left, and substr then gives
    // everything to the end of the page.
    return page.substr(start, page.find("</script>", start) - start);
}

// The member at path under value; nullptr when any step is missing.
const JsonValue* At(const JsonValue* value, std::initializer_list<std::string_view> path) {
    // Once a step is missing the value stays null through the remaining keys, so a long path needs
    // a single check at the end. An empty path gives back value itself.
    for (const std::string_view key : path) value = value ? value->Find(key) : nullptr;
    return value;
}

// The value of a name="value" attribute after marker in page.
std::string AttributeAfter(const std::string& page, const std::string& marker, std::string_view name) {
    // The search for the attribute starts at the marker, not at a tag's start, so the attribute
    // has to follow the marker. With the marker itemprop="price" and the name content,
    // content="1980" gives 1980. A page without the marker gives an empty text.
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    const std::string open = std::string(name) + "=\"";
    const std::size_t start = page.find(open, at) + open.size();
    return page.substr(start, page.find('"', start) - start);
}

// The port that serves site.
Port PortOf(const MarketSim& sim, std::string_view site) {
    // An empty path makes Url return the bare origin, whose scheme decides. A site whose address
    // does not begin with https: is taken to be on the http port.
    return sim.Url(site, "").starts_with("https:") ? Port::Https : Port::Http;
}

class MarketSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps GoogleTest from running the test body, which would otherwise
        // use clients that were never made. The clients come after Start because they are built
        // from the ports of the running simulator.
        ASSERT_EQ(Sim_.Start(), "");
        Http_ = ClientOf(Sim_, Port::Http);
        Https_ = ClientOf(Sim_, Port::Https);
    }

    httplib::Client& ClientFor(std::string_view site) {
        return PortOf(Sim_, site) == Port::Https ? *Https_ : *Http_;
    }

    httplib::Result Get(std::string_view site, const std::string& path, httplib::Headers headers = {}) {
        // The headers are a multimap, so this adds a Host line and replaces none. A caller must
        // not pass a Host of its own.
        headers.emplace("Host", Sim_.Host(site));
        return ClientFor(site).Get(path.c_str(), headers);
    }

    httplib::Result PostJson(std::string_view site, const std::string& path, const std::string& body,
                             httplib::Headers headers = {}) {
        headers.emplace("Host", Sim_.Host(site));
        return ClientFor(site).Post(path.c_str(), headers, body, "application/json");
    }

    httplib::Result Post(std::string_view site, const std::string& path, const std::string& body) {
        return ClientFor(site).Post(path.c_str(), {{"Host", Sim_.Host(site)}}, body,
                                    "application/x-www-form-urlencoded");
    }

    // The page as UTF-8, for readable expectations on EUC-JP bodies.
    static std::string Utf8(const httplib::Result& result) {
        return result ? marketsim::EucJpToUtf8(result->body).value_or("<not EUC-JP>") : "<no answer>";
    }

    // The path and query of a redirect's Location, after checking that it points at site.
    std::string Follow(const httplib::Result& result, std::string_view site) {
        EXPECT_TRUE(result);
        if (!result) return {};
        const std::string location = result->get_header_value("Location");
        const std::string origin = Sim_.Url(site, "");
        EXPECT_EQ(location.rfind(origin, 0), 0u) << location;
        return location.substr(origin.size());
    }

    // The JSON a page of the basket application was made with: its state (window.__INITIAL_STATE__)
    // and its script's configuration (the argument the script is called with).
    static JsonValue InitialState(const std::string& page) {
        const std::string open = "__INITIAL_STATE__ = ";
        // The state runs from just after the equals sign to the semicolon before the closing
        // script tag. Text that does not parse gives a Null value, so the checks on its members
        // fail in the test and not here.
        const std::size_t start = page.find(open) + open.size();
        return marketsim::ParseJson(page.substr(start, page.find(";</script>", start) - start))
            .value_or(JsonValue{});
    }
    // The configuration is compact JSON on one line, followed by the script's second argument.
    static JsonValue AppConfig(const std::string& page) {
        // The searched text is five characters long: a newline, a brace, a parenthesis, a newline
        // and the opening parenthesis of the call. Adding 5 lands on the first character of the
        // configuration. The search runs from the end of the page because the call stands after
        // the script's body, where the same characters might occur.
        const std::size_t start = page.rfind("\n})\n(") + 5;
        // The end marker contains a newline, which one-line JSON cannot hold, so the first hit is
        // the start of the second argument and not an object nested in the configuration.
        return marketsim::ParseJson(page.substr(start, page.find(", {\n", start) - start))
            .value_or(JsonValue{});
    }

    // The "name=value" of the cookie an answer sets; empty when it sets none.
    static std::string CookieOf(const httplib::Result& result) {
        const std::string header = result ? result->get_header_value("Set-Cookie") : "";
        // A header of "sim_cart=abc; Max-Age=60" gives "sim_cart=abc", which is what a browser
        // sends back in its Cookie header. With no header the text is empty and stays so.
        return header.substr(0, header.find(';'));
    }

    // A member signed in through the login application, as the browser's cookies: the basket's
    // ("sim_cart=...") and the login's, which remembers the member ("sim_account=...").
    struct Member {
        std::string cart;
        std::string account;
    };
    // Signing in takes two requests on two hosts. The login answers the account with JSON that
    // names a callback address carrying a one-time code, and opening that address makes the
    // basket's session. Each answer sets the cookie of its own host. No cookie is sent along, so
    // each call acts as a fresh browser.
    Member SignIn() {
        const auto login =
            PostJson("login.account", "/v2/login",
                     R"({"username":"test-user","password":"test-pass","client_id":"sim-cart",)"
                     R"("redirect_uri":")" +
                         Sim_.Url("cart.step", "/auth/callback") + "\"}");
        EXPECT_TRUE(login);
        if (!login) return {};
        const std::string redirect =
            marketsim::ParseJson(login->body).value_or(JsonValue{}).TextOf("redirect");
        // The redirect is a full address; the origin is cut off because Get adds the host itself.
        const auto callback = Get("cart.step", redirect.substr(Sim_.Url("cart.step", "").size()));
        return {CookieOf(callback), CookieOf(login)};
    }

    // The basket application's calls with the browser's basket cookie: the add and the order.
    httplib::Result AddToCart(const std::string& cart, const std::string& body) {
        // An empty cart stands for a browser that has no basket yet; the answer to an accepted add
        // then sets a new basket cookie, which CookieOf can pick up.
        return PostJson("cart.step", "/api/cart/add", body, {{"Cookie", cart}});
    }
    httplib::Result ConfirmOrder(const std::string& cart,
                                 const std::string& body = R"({"mailMagazines":[]})") {
        // The default body has an empty list, as if every mail-magazine row had been unchecked
        // before ordering.
        return PostJson("cart.step", "/api/order/confirm", body, {{"Cookie", cart}});
    }
    static std::string ResultCode(const httplib::Result& result) {
        // No answer gives an empty code, which cannot be mistaken for the "0" of an accepted call.
        return result ? marketsim::ParseJson(result->body).value_or(JsonValue{}).TextOf("resultCode") : "";
    }

    // The log's lines of one event ("commit", "cart-add").
    std::size_t EventCount(std::string_view event) const {
        // The log mixes request lines with event lines. Only the latter carry the member event, so
        // a request that was refused before it acted adds a request line but does not raise this
        // count.
        const auto lines = Sim_.LogLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const JsonValue& line) { return line.TextOf("event") == event; });
    }

    // Declared before the clients so that it is destroyed after them: the connections are closed
    // while the simulator still runs.
    MarketSim Sim_;
    std::unique_ptr<httplib::Client> Http_;
    std::unique_ptr<httplib::Client> Https_;
};

TEST_F(MarketSimTest, RoutesByHostHeader) {
    struct Case {
        const char* name;
        const char* site;
        const char* path;
        int status;
        const char* contains;
    };
    // The marketplace's error page comes with status 200, as do the ordinary pages, so the status
    // alone tells little and each case also names a text that its page must hold. Only the unknown
    // host answers 404.
    const Case cases[] = {
        {"ordinary item page", "item", "/sim-shop/option-item/", 200, "name=\"item_id\" value=\"10000001\""},
        {"book page", "books", "/rb/item/11111111/", 200, "<span class=\"fn\">シミュレータ入門</span>"},
        {"book page without closing slash", "books", "/rb/item/22222222", 200, "特装版"},
        {"unknown item gives the error page", "item", "/sim-shop/nothing/", 200, "【楽天市場】エラー"},
        {"item path on the book host", "books", "/sim-shop/option-item/", 200, "error.gif"},
        {"login page", "login", "/login", 200, "name=\"p\""},
        {"inquiry host", "ask", "/rms/mall/inquiry/ask", 200, "問い合わせ"},
        {"basket without a session", "basket", "/rms/mall/basket/cart", 200, "error.gif"},
        {"unknown host", "nowhere", "/", 404, "unknown host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Get(c.site, c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // The 404 answer is not one of the EUC-JP pages, so its body is compared as it came.
        const std::string body = c.status == 200 ? Utf8(result) : result->body;
        EXPECT_NE(body.find(c.contains), std::string::npos) << body;
    }

    // Each host answers under the marketplace's scheme for it, and only there.
    struct SchemeCase {
        const char* site;
        Port port;
    };
    // The sites are listed with the port that must serve them. The loop asks for the same small
    // image on both ports, so the outcome depends on the host and the port and not on the page.
    const SchemeCase schemes[] = {
        {"item", Port::Http},       {"books", Port::Http},         {"affiliate", Port::Http},
        {"basket", Port::Https},    {"books-step", Port::Https},   {"reserve", Port::Https},
        {"ask", Port::Https},       {"login", Port::Https},        {"fake-login", Port::Https},
        {"cart.step", Port::Https}, {"login.account", Port::Https}};
    for (const auto& c : schemes) {
        SCOPED_TRACE(c.site);
        EXPECT_EQ(PortOf(Sim_, c.site), c.port);
        // The second request goes to the wrong port on purpose.
        const Port other = c.port == Port::Http ? Port::Https : Port::Http;
        const auto served = ClientOf(Sim_, c.port)->Get("/img/x.gif", {{"Host", Sim_.Host(c.site)}});
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        // The Host header is written with the number of the port that is really contacted. Had it
        // kept the usual number, the 404 could have come from a host and port that do not match;
        // this way it shows that the site is not served under that scheme at all.
        const std::string host = std::string(c.site) + ".localhost:" +
                                 std::to_string(other == Port::Https ? Sim_.HttpsPort() : Sim_.Port());
        const auto refused = ClientOf(Sim_, other)->Get("/img/x.gif", {{"Host", host}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404);
    }

    const auto version = Get("item", "/kiboro/version.txt");
    ASSERT_TRUE(version);
    // The served version is the one this build has.
    EXPECT_EQ(version->body, KIBORO_VERSION);

    const std::string item = Sim_.Url("item", "/sim-shop/units-item/");
    // The target contains a colon and slashes and is therefore percent-encoded into the query. The
    // Location must give it back exactly, with no trace of the encoding.
    const auto redirect = Get("affiliate", "/?url=" + marketsim::PercentEncode(item));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), item);
    // %3A is a colon, so the target reads javascript:alert(1). That is not a web address, and the
    // redirect answers 400 without a Location to follow.
    const auto refused = Get("affiliate", "/?url=javascript%3Aalert(1)");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

TEST_F(MarketSimTest, PagesAreEucJpShapedForTheReader) {
    // The digits of sale are year, month, day, hour and minute run together: 203001050930 is
    // 2030-01-05 09:30, which the page must show as 2030年01月05日09時30分.
    const auto page = Get("item", "/sim-shop/timesale-item/?sale=203001050930");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=EUC-JP");
    // The bytes themselves are EUC-JP: "【楽天市場】" is A1DA B3DA C5B7 BBD4 BEEC A1DB.
    EXPECT_NE(page->body.find("\xA1\xDA\xB3\xDA\xC5\xB7\xBB\xD4\xBE\xEC\xA1\xDB"), std::string::npos);
    // "～" is A1C1, the byte pair the reader cuts the time-sale text at.
    EXPECT_NE(page->body.find("2030\xC7\xAF"
                              "01\xB7\xEE"
                              "05\xC6\xFC"
                              "09\xBB\xFE"
                              "30\xCA\xAC\xA1\xC1"),
              std::string::npos);
    const std::string html = Utf8(page);
    EXPECT_NE(html.find("charset=EUC-JP\">"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"time_sale\">2030年01月05日09時30分～2030年01月06日</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"price2\"> 9,800円 </span>"), std::string::npos);
    EXPECT_NE(html.find("action=\"" + Sim_.Url("basket", "/rms/mall/basket/vc") + "\""), std::string::npos);

    // Hidden names are percent-encoded EUC-JP.
    const std::string marker = "name=\"shop_name\" value=\"";
    // The value is read in two steps. Percent-decoding gives back raw EUC-JP bytes, and only their
    // conversion gives readable text; decoding straight to UTF-8 would yield a broken name.
    const std::size_t at = html.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string encoded =
        html.substr(at + marker.size(), html.find('"', at + marker.size()) - at - marker.size());
    EXPECT_EQ(marketsim::EucJpToUtf8(marketsim::PercentDecode(encoded)), "シミュレータ商店");

    // Asks for a page made to measure, with three order forms and four options each. The checks
    // below look at the count of the forms and at the last number on either side of the limit.
    const auto generated = Get("item", "/sim-shop/generated/?forms=3&options=4");
    ASSERT_TRUE(generated);
    const std::string big = Utf8(generated);
    // Each form posts to the basket address once, so counting that address counts the forms. The
    // next search starts one character past the last hit, without which the loop would find the
    // same place for ever.
    std::size_t forms = 0;
    for (std::size_t p = big.find("/rms/mall/basket/vc"); p != std::string::npos;
         p = big.find("/rms/mall/basket/vc", p + 1)) {
        ++forms;
    }
    EXPECT_EQ(forms, 3u);
    // The forms number their items upwards, so the third form's number shows that the last one was
    // written too.
    EXPECT_NE(big.find("name=\"item_id\" value=\"20000003\""), std::string::npos);
    EXPECT_NE(big.find("<select name=\"opt3\">"), std::string::npos);
    EXPECT_NE(big.find("type=\"radio\" name=\"opt4\""), std::string::npos);
    // opt4 is there and opt5 is not, so options=4 is met exactly and not just reached.
    EXPECT_EQ(big.find("name=\"opt5\""), std::string::npos);
}

// Walks basket form -> basket -> login -> (delivery ->) confirmation -> commit like a browser
// without cookies, following the session id the redirects carry.
TEST_F(MarketSimTest, OrderStepsCommitOncePerBasket) {
    // One round of the purchase. The two rounds share the simulator but not the session, so each
    // must leave exactly one commit of its own.
    struct Case {
        const char* name;
        bool quick;
        int payment;  // 1-based, 0 on the quick path
        int delivery;
    };
    // payment and delivery are the positions the log must show for the choices posted further
    // down: cod is logged as 2 and night as 3. The quick path never visits the delivery page, and
    // its log shows 0 for both.
    const Case cases[] = {{"normal path", false, 2, 3}, {"quick-order path", true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "青" in EUC-JP, as a browser posts it from the EUC-JP page.
        const auto basketForm = Post("basket", "/rms/mall/basket/vc",
                                     "shopurl=sim-shop&item_id=10000001&size=M&color=%C0%C4&units=3");
        // The basket form is answered with a redirect whose query holds the session id. This is
        // the only place it comes from; the later posts repeat it by hand because no cookie
        // carries it.
        const std::string cart = Follow(basketForm, "basket");
        const auto basket = Get("basket", cart);
        ASSERT_NE(Utf8(basket).find("order_quick_button.gif"), std::string::npos);
        // Everything after the question mark is parsed as a form. A missing sid gives an empty
        // text, which the next line catches before it can be sent on.
        const std::string sid = marketsim::ParseUrlEncoded(cart.substr(cart.find('?') + 1))["sid"];
        ASSERT_FALSE(sid.empty());
        EXPECT_NE(Utf8(basket).find("action=\"" + Sim_.Url("basket", "/rms/mall/basket/order")),
                  std::string::npos);

        // A browser reports a press on an image button as two fields, name.x and name.y, holding
        // the point that was hit. Which of the two names arrives tells the simulator which way the
        // order goes.
        const std::string button = c.quick ? "quick_order" : "normal_order";
        const std::string login = Follow(
            Post("basket", "/rms/mall/basket/order", "sid=" + sid + "&" + button + ".x=1&" + button + ".y=1"),
            "login");
        ASSERT_NE(Utf8(Get("login", login)).find("name=\"u\""), std::string::npos);
        // A wrong password leaves the session where it is: the login host shows its own page again
        // with status 200 and no redirect, and the right password posted next still goes on.
        const auto refused = Post("login", "/login", "sid=" + sid + "&u=test-user&p=wrong");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200);
        EXPECT_NE(Utf8(refused).find("正しくありません"), std::string::npos);
        std::string next =
            Follow(Post("login", "/login", "sid=" + sid + "&u=test-user&p=test-pass"), "basket");

        // The normal path has one page more than the quick one. Both end at the confirmation, so
        // next is replaced here and the checks below serve both.
        if (!c.quick) {
            EXPECT_EQ(next.rfind("/rms/mall/basket/delivery", 0), 0u) << next;
            EXPECT_NE(Utf8(Get("basket", next)).find("DlvPaymentFork"), std::string::npos);
            next = Follow(Post("basket", "/rms/mall/basket/DlvPaymentFork",
                               "sid=" + sid + "&payment=cod&delivery=night"),
                          "basket");
        }
        EXPECT_EQ(next.rfind("/rms/mall/basket/confirm", 0), 0u) << next;
        EXPECT_NE(Utf8(Get("basket", next)).find("name=\"commit_order\""), std::string::npos);
        // newscheck=1 is what a browser sends for a box that was left checked. An unchecked box
        // would not be sent at all, so its presence must show up in the log's checked list.
        const std::string complete =
            Follow(Post("basket", "/rms/mall/basket/commit",
                        "sid=" + sid + "&newscheck=1&commit_order.x=1&commit_order.y=1"),
                   "basket");
        EXPECT_NE(Utf8(Get("basket", complete)).find("ありがとうございました"), std::string::npos);
        // A second commit of the same session finds the basket empty.
        const auto again = Post("basket", "/rms/mall/basket/commit", "sid=" + sid + "&commit_order.x=1");
        EXPECT_NE(Utf8(again).find("error.gif"), std::string::npos);

        const auto commits = Sim_.Commits();
        ASSERT_FALSE(commits.empty());
        // The last commit belongs to this round, as the rounds run one after the other. The
        // session check below would expose a line left by the first round.
        const JsonValue& commit = commits.back();
        EXPECT_EQ(commit.TextOf("session"), sid);
        EXPECT_EQ(commit.TextOf("item_id"), "10000001");
        EXPECT_EQ(commit.TextOf("units"), "3");
        EXPECT_EQ(commit.TextOf("store"), "market");
        ASSERT_NE(commit.Find("options"), nullptr);
        // The colour was posted as the EUC-JP bytes C0 C4 and must stand in the log as UTF-8, so
        // the simulator has to convert it on the way.
        EXPECT_EQ(commit.Find("options")->TextOf("color"), "青");
        EXPECT_EQ(commit.Find("options")->TextOf("size"), "M");
        EXPECT_EQ(commit.IntOf("payment"), c.payment);
        EXPECT_EQ(commit.IntOf("delivery"), c.delivery);
        ASSERT_NE(commit.Find("checked"), nullptr);
        ASSERT_EQ(commit.Find("checked")->items.size(), 1u);
        EXPECT_EQ(commit.Find("checked")->items[0].text, "newscheck");
    }
    // Each round tried to commit twice, yet only two lines exist in all: the repeated commit
    // neither ordered nor logged anything.
    EXPECT_EQ(Sim_.Commits().size(), 2u);
}

// The book store shows its login form on its own order pages (https BooksStepHost); the form posts
// to the login host, which sends the browser back to the store's pages.
TEST_F(MarketSimTest, BookStoreLogsInOnItsOwnPageThroughTheLoginHost) {
    // The book store's basket form sits on its own https host, and the redirect stays there. The
    // session id is again read from the query.
    const std::string cart =
        Follow(Post("books-step", "/rms/mall/basket/vc", "item_id=11111111&units=2"), "books-step");
    const std::string sid = marketsim::ParseUrlEncoded(cart.substr(cart.find('?') + 1))["sid"];
    ASSERT_FALSE(sid.empty());
    // The same order step leads to the login host in the market's basket; here it must stay on
    // books-step, which Follow checks by the origin.
    const std::string login = Follow(
        Post("books-step", "/rms/mall/basket/order", "sid=" + sid + "&normal_order.x=1"), "books-step");
    EXPECT_EQ(login, "/rms/mall/basket/login?sid=" + sid);
    const std::string page = Utf8(Get("books-step", login));
    EXPECT_NE(page.find("action=\"" + Sim_.Url("login", "/login") + "\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"p\""), std::string::npos);

    // A refused account goes back to the store's page, which says why.
    const std::string again =
        Follow(Post("login", "/login", "sid=" + sid + "&u=test-user&p=wrong"), "books-step");
    EXPECT_EQ(again, "/rms/mall/basket/login?sid=" + sid + "&retry=1");
    EXPECT_NE(Utf8(Get("books-step", again)).find("正しくありません"), std::string::npos);

    // The same session is still good after the refusal, and the right password sends it to the
    // delivery page on the store's host instead of the basket's.
    const std::string next =
        Follow(Post("login", "/login", "sid=" + sid + "&u=test-user&p=test-pass"), "books-step");
    EXPECT_EQ(next, "/rms/mall/basket/delivery?sid=" + sid);
    EXPECT_NE(Utf8(Get("books-step", next)).find("DlvPaymentFork"), std::string::npos);
    // Only the book store has a login page of its own.
    EXPECT_NE(Utf8(Get("basket", "/rms/mall/basket/login?sid=" + sid)).find("error.gif"), std::string::npos);
}

// The https port presents the built-in test certificate, which the system does not trust, and
// whose public key is the one the test environment tells the browser engine to trust.
TEST_F(MarketSimTest, HttpsPortPresentsTheTestCertificatePinnedForTheBrowser) {
    // This client knows the simulator's certificate alone, so an answer means that the port
    // presented a certificate which that store accepts.
    const auto trusted = ClientOf(Sim_, Port::Https)->Get("/login", {{"Host", Sim_.Host("login")}});
    ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
    EXPECT_EQ(trusted->status, 200);

    // A null trust leaves the client with its default certificates. The connection must then fail
    // in the verification itself; another error, such as a refused connection, would prove nothing
    // about the certificate.
    const auto untrusted =
        ClientOf(Sim_, Port::Https, nullptr)->Get("/login", {{"Host", Sim_.Host("login")}});
    EXPECT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error(), httplib::Error::SSLServerVerification);

    X509* certificate = SimCertificate();
    ASSERT_NE(certificate, nullptr);
    unsigned char* der = nullptr;
    // The hash is taken over the public key with its algorithm, in DER form, and not over the
    // whole certificate. A certificate renewed with the same key would keep its pin. As der starts
    // out null, OpenSSL allocates the buffer, and it has to be released with OPENSSL_free.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    X509_free(certificate);
    ASSERT_GT(length, 0);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    ASSERT_EQ(EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_sha256(), nullptr),
              1);
    OPENSSL_free(der);
    // Base64 turns each started group of 3 bytes into 4 characters, and one more is needed for the
    // terminating zero. For the largest digest of 64 bytes that is 4 * 22 + 1 = 89. The 32 bytes
    // of SHA-256 use 44 of them.
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    // The returned length leaves out the terminating zero, so it can be used as the length of the
    // string below.
    const int base64Length = EVP_EncodeBlock(base64, digest, static_cast<int>(digestLength));

    // The file holds the pin that the browser is started with, on its first line. Comparing it
    // with the key computed above catches a certificate that was replaced without its pin, or the
    // other way round.
    std::ifstream pinFile(KIBORO_SIM_SPKI_FILE);
    std::string pin;
    ASSERT_TRUE(std::getline(pinFile, pin));
    EXPECT_EQ(pin,
              std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(base64Length)));
}

TEST_F(MarketSimTest, LogsOneLinePerRequestWithoutThePassword) {
    // The two readings enclose the request, so its logged time must lie between them. That also
    // shows the log counts in microseconds since 1970.
    const auto before = UnixMicroseconds();
    // The password has an encoded space in it. Its first word looks the same encoded and decoded,
    // so the search for it at the end would find either form.
    Post("login", "/login?from=test", "sid=none&u=someone&p=secret%20word");
    const auto after = UnixMicroseconds();

    const auto lines = Sim_.LogLines();
    // The line count is checked first: one request gives one line, and lines[0] can then be read.
    ASSERT_EQ(lines.size(), 1u);
    const JsonValue& line = lines[0];
    ASSERT_EQ(line.kind, JsonValue::Kind::Object);
    EXPECT_GE(line.IntOf("t_us"), before);
    EXPECT_LE(line.IntOf("t_us"), after);
    EXPECT_EQ(line.TextOf("method"), "POST");
    EXPECT_EQ(line.TextOf("host"), Sim_.Host("login"));
    EXPECT_EQ(line.TextOf("path"), "/login");
    EXPECT_EQ(line.TextOf("page"), "login-post");
    // The sid was sent as the word none and is logged as it came; the simulator had made no such
    // session.
    EXPECT_EQ(line.TextOf("session"), "none");
    ASSERT_NE(line.Find("query"), nullptr);
    // The address had a query and the post a body, and the log keeps them apart as two objects.
    EXPECT_EQ(line.Find("query")->TextOf("from"), "test");
    ASSERT_NE(line.Find("form"), nullptr);
    EXPECT_EQ(line.Find("form")->TextOf("u"), "someone");
    // The field stays in the log, so a reader can see that a password was sent, but its value is
    // masked.
    EXPECT_EQ(line.Find("form")->TextOf("p"), "***");

    // The file is read as raw text as well, because the check above covers one field only and the
    // password could have slipped into another.
    std::ifstream raw(Sim_.LogPath());
    const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// Each request names the connection it came on: the requests of a keep-alive connection share its
// number and accept time; each new connection, on either port, gets the next number.
TEST_F(MarketSimTest, LogsTheConnectionOfEachRequest) {
    // A client connects at its first request and not when it is made, so the order of the requests
    // below, not of this list, decides which connection gets which number.
    std::unique_ptr<httplib::Client> clients[] = {ClientOf(Sim_, Port::Http), ClientOf(Sim_, Port::Http),
                                                  ClientOf(Sim_, Port::Https)};
    // Without keep-alive a client would close its connection after each answer, and the kept
    // requests would arrive on new ones.
    for (auto& client : clients) client->set_keep_alive(true);
    struct Case {
        const char* path;
        int client;
        const char* site;
        std::int64_t connection;
    };
    // The third column is the host's name and the last the expected number. Client 0 opens
    // connection 1 and uses it twice, client 1 opens 2, and the https client opens 3 and uses it
    // twice. Each path occurs once, as RequestLine needs.
    const Case cases[] = {
        {"/img/first.gif", 0, "item", 1},        {"/img/kept.gif", 0, "item", 1},
        {"/img/other-client.gif", 1, "item", 2}, {"/img/tls-first.gif", 2, "basket", 3},
        {"/img/tls-kept.gif", 2, "basket", 3},
    };
    const std::int64_t before = UnixMicroseconds();
    // All requests are sent before any log line is checked, so the loop below compares the
    // finished log.
    for (const auto& c : cases) {
        const auto result = clients[c.client]->Get(c.path, {{"Host", Sim_.Host(c.site)}});
        ASSERT_TRUE(result) << c.path;
    }

    std::map<std::int64_t, std::int64_t> openedOf;  // connection number -> accept time
    // Starts at the time before the first request, which gives the first connection a lower bound
    // too.
    std::int64_t lastOpened = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const JsonValue line = RequestLine(Sim_, c.path);
        ASSERT_EQ(line.kind, JsonValue::Kind::Object);
        EXPECT_EQ(line.IntOf("connection"), c.connection);
        const std::int64_t opened = line.IntOf("connection_t_us");
        // The connections were opened one after the other, each before its requests arrived.
        EXPECT_GE(opened, lastOpened);
        EXPECT_LE(opened, line.IntOf("t_us"));
        // emplace leaves an existing entry alone and returns it. The first request on a connection
        // therefore stores its accept time, and a later one is compared with the stored value: the
        // second request on connection 1 must report the time of the first.
        EXPECT_EQ(openedOf.emplace(c.connection, opened).first->second, opened);
        lastOpened = opened;
    }
}

// With a latency and a connect cost, a new connection is served no earlier than the connect cost
// after its accept, a request arrives at least one latency after it was sent and its answer at
// least one latency after that; a kept connection is not paid for again.
TEST(MarketSimNetwork, ConnectionsRequestsAndAnswersPayTheirCosts) {
    constexpr int kLatencyMs = 30;
    constexpr int kConnectCostMs = 60;
    constexpr std::int64_t kLatencyUs = kLatencyMs * 1000;
    // The costs are part of the configuration and have to be there before Start, so this test
    // makes its own simulator and does not use the fixture.
    MarketSim::Config config;
    config.latencyMs = kLatencyMs;
    config.connectCostMs = kConnectCostMs;
    MarketSim sim(config);
    ASSERT_EQ(sim.Start(), "");

    for (const Port port : {Port::Http, Port::Https}) {
        const std::string scheme = port == Port::Http ? "http" : "https";
        SCOPED_TRACE(scheme);
        const auto client = ClientOf(sim, port);
        // The second request of each round must find the first one's connection still open.
        client->set_keep_alive(true);
        // Null until the first request has been checked, which also serves as the sign that the
        // connection is new.
        JsonValue first;
        for (const char* name : {"new", "kept"}) {
            SCOPED_TRACE(name);
            const std::string path = "/img/" + scheme + "-" + name + ".gif";
            // Taken before the client connects, so on the first round the connection and its costs
            // fall between sent and arrival.
            const std::int64_t sent = UnixMicroseconds();
            const auto result =
                client->Get(path, {{"Host", sim.Host(port == Port::Http ? "item" : "basket")}});
            const std::int64_t received = UnixMicroseconds();
            ASSERT_TRUE(result);
            const JsonValue line = RequestLine(sim, path);
            ASSERT_EQ(line.kind, JsonValue::Kind::Object);
            const std::int64_t arrival = line.IntOf("t_us");
            // The request may not arrive sooner than 30,000 microseconds after it was sent, and
            // the answer takes as long again. These are lower bounds only, so a slow machine
            // cannot make the test fail.
            EXPECT_GE(arrival, sent + kLatencyUs);
            EXPECT_GE(received, arrival + kLatencyUs);
            if (first.kind == JsonValue::Kind::Null) {
                EXPECT_GE(line.IntOf("connection_t_us"), sent);
                // For a new connection the costs add up: 60 ms to connect and 30 ms of latency put
                // the arrival at least 90,000 microseconds after the accept.
                EXPECT_GE(arrival, line.IntOf("connection_t_us") + kConnectCostMs * 1000 + kLatencyUs);
                first = line;
            } else {
                // The same number and the same accept time mean that the second request came on
                // the first one's connection and so had no connect cost to pay.
                EXPECT_EQ(line.IntOf("connection"), first.IntOf("connection"));
                EXPECT_EQ(line.IntOf("connection_t_us"), first.IntOf("connection_t_us"));
            }
        }
    }
}

TEST_F(MarketSimTest, EndpointsFilePointsAtTheServer) {
    // Opened in binary so that the carriage returns reach the checks on every platform.
    std::ifstream in(Sim_.EndpointsPath(), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string port = std::to_string(Sim_.Port());
    const std::string tlsPort = std::to_string(Sim_.HttpsPort());
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[Endpoints]\r");
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        // getline takes the newline away and leaves the carriage return, so this requires Windows
        // line ends. It is removed afterwards, or each value would carry it.
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        // Splits at the first equals sign only, because AffiliateRedirectUrl has another one at
        // the end of its value.
        const std::size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos);
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Some hosts are written with their scheme and some without; the file has to keep that
    // difference. Sites on the secure port carry its number, the others that of the http port.
    const std::map<std::string, std::string> expected{
        {"ItemHost", "item.localhost:" + port},
        {"BooksHost", "http://books.localhost:" + port},
        {"LoginHost", "https://login.localhost:" + tlsPort},
        {"OrderStepHost", "basket.localhost:" + tlsPort},
        {"BooksStepHost", "https://books-step.localhost:" + tlsPort},
        {"AskStepHost", "ask.localhost:" + tlsPort},
        {"ReserveStepHost", "reserve.localhost:" + tlsPort},
        {"CartStepHost", "https://cart.step.localhost:" + tlsPort},
        {"AccountLoginHost", "https://login.account.localhost:" + tlsPort},
        {"MarketDomain", ".localhost:" + port},
        {"AffiliateRedirectUrl", "http://affiliate.localhost:" + port + "/?url="},
        {"HomePageUrl", "http://item.localhost:" + port + "/kiboro/"},
        {"VersionFileUrl", "http://item.localhost:" + port + "/kiboro/version.txt"},
        {"DownloadPageUrl", "http://item.localhost:" + port + "/kiboro/download.html"},
        {"TimeServer", "127.0.0.1:" + std::to_string(Sim_.TimePort())},
    };
    // Comparing the whole maps makes an unexpected key fail as well as a missing or wrong one.
    EXPECT_EQ(values, expected);
}

TEST_F(MarketSimTest, TimeServerAnswersWithItsClockOffset) {
    // One clock is ahead, one is more than an hour behind with a fraction of a second, and the
    // last goes back to the true time. The offset is changed on the running simulator, so each
    // step also shows that nothing of the previous one remains.
    for (const double offset : {2.5, -3600.25, 0.0}) {
        SCOPED_TRACE(offset);
        Sim_.SetClockOffset(offset);
        const core::Result<net::ClockMeasurement> measured =
            net::MeasureClock("127.0.0.1:" + std::to_string(Sim_.TimePort()));
        ASSERT_TRUE(measured) << measured.error().reason;
        // A tolerance of 10 ms is enough as both ends are on this machine, and it is far smaller
        // than the fraction in the second offset.
        EXPECT_NEAR(measured->offset, offset, 0.010);
    }
}

// Today's item pages: the item data lies in the island at both of its paths, identical, with the
// fields the marketplace's data has; the buy box is left to the page's script.
TEST_F(MarketSimTest, AppItemPagesCarryTheItemInTheirIsland) {
    // What one item page must tell, seen from several places in the page that have to agree.
    struct Case {
        const char* manageNumber;
        std::int64_t itemId;
        const char* title;
        const char* itemNumber;
        std::int64_t minPrice;
        std::int64_t maxPrice;
        std::size_t selectors;
        std::size_t variants;
        const char* soldOut;  // the variant listed as sold out; empty: none
    };
    // The first item is the only one with choices: two selectors and nine variants at two prices,
    // one of them sold out. The others have a single variant and no selector.
    const Case cases[] = {
        {"app-variants", 10000101, "テストTシャツ<br>カラー・サイズ選択", "SIM-TS-001", 1980, 2280, 2, 9,
         "sim-ts-blue-L"},
        {"app-single", 10000102, "テストマグカップ<br>単品", "SIM-MG-001", 1200, 1200, 0, 1, ""},
        {"app-presale", 10000103, "限定スニーカー<br>数量限定", "SIM-SN-001", 12800, 12800, 0, 1, ""},
        {"app-lookalike", 10000104, "テストタオル", "SIM-TW-001", 800, 800, 0, 1, ""},
        {"app-with-classic-form", 10000107, "テストバッグ<br>旧フォーム付き", "SIM-BG-001", 3980, 3980, 0, 1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manageNumber);
        const auto result = Get("item", "/sim-shop/" + std::string(c.manageNumber) + "/");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=EUC-JP");
        const std::string page = Utf8(result);
        EXPECT_NE(page.find("<div id=\"rakutenLimitedId_aroundCart\"></div>"), std::string::npos);
        const std::optional<std::string> island = ScriptText(page, "item-page-app-data");
        ASSERT_TRUE(island);
        const std::optional<JsonValue> data = marketsim::ParseJson(*island);
        ASSERT_TRUE(data);
        // The item stands in the data twice. Both copies are written back to text and compared as
        // a whole, so a field that is changed in one of them only is noticed.
        const JsonValue* item = At(&*data, {"newApi", "itemInfoSku"});
        const JsonValue* copy = At(&*data, {"api", "data", "itemInfoSku"});
        ASSERT_NE(item, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(marketsim::WriteJson(*item), marketsim::WriteJson(*copy));

        // The kind is checked besides the value, so an id that is written as a text in quotes does
        // not pass.
        ASSERT_EQ(item->Find("itemId")->kind, JsonValue::Kind::Number);
        EXPECT_EQ(item->IntOf("itemId"), c.itemId);
        ASSERT_EQ(item->Find("shopId")->kind, JsonValue::Kind::Number);
        EXPECT_EQ(item->IntOf("shopId"), marketsim::kShopId);
        EXPECT_EQ(item->TextOf("title"), c.title);
        EXPECT_EQ(item->TextOf("manageNumber"), c.manageNumber);
        EXPECT_EQ(At(item, {"pcFields"})->TextOf("itemNumber"), c.itemNumber);
        EXPECT_EQ(At(&*data, {"shop"})->TextOf("shopName"), "シミュレータ商店");
        const std::string shopUrl = At(&*data, {"shop"})->TextOf("shopUrl");
        EXPECT_EQ(shopUrl, "sim-shop");
        // The visible page repeats the item as shop and item name joined by a colon, for example
        // sim-shop:app-single.
        EXPECT_EQ(AttributeAfter(page, "itemprop=\"sku\"", "content"), shopUrl + ":" + c.manageNumber);
        const JsonValue* price = At(item, {"purchaseInfo", "purchaseBySellType", "normalPurchase", "price"});
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(price->IntOf("minPrice"), c.minPrice);
        EXPECT_EQ(price->IntOf("maxPrice"), c.maxPrice);
        // For an item with several prices the page's markup carries the lowest one: 1980 for the
        // shirt, whose dearest variant costs 2280.
        EXPECT_EQ(AttributeAfter(page, "itemprop=\"price\"", "content"), std::to_string(c.minPrice));
        EXPECT_EQ(At(item, {"purchaseInfo", "purchaseBySellType"})->TextOf("purchaseCondition"), "enabled");
        EXPECT_TRUE(At(item, {"features", "displayNormalCartButton"})->boolean);
        EXPECT_EQ(item->TextOf("inventoryType"), c.selectors == 0 ? "single" : "multiple");

        // Each variant names one value of each selector, in the selectors' order.
        const JsonValue* selectors = item->Find("variantSelectors");
        const JsonValue* variants = item->Find("sku");
        ASSERT_EQ(selectors->items.size(), c.selectors);
        ASSERT_EQ(variants->items.size(), c.variants);
        for (const JsonValue& variant : variants->items) {
            SCOPED_TRACE(variant.TextOf("variantId"));
            EXPECT_NE(variant.Find("hidden"), nullptr);
            EXPECT_GE(variant.IntOf("taxIncludedPrice"), c.minPrice);
            const auto& values = variant.Find("selectorValues")->items;
            ASSERT_EQ(values.size(), c.selectors);
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The value at position i is looked for in selector i and nowhere else. A variant
                // that listed its size before its colour would fail, though both values exist. The
                // matching choice also needs a label to show.
                const auto& offered = selectors->items[i].Find("values")->items;
                EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const JsonValue& v) {
                    return v.TextOf("value") == values[i].text && !v.TextOf("label").empty();
                }));
            }
        }
        const auto& soldOut = At(item, {"purchaseInfo", "sku"})->items;
        // soldOut is never null; its first character is zero when the text is empty, and then no
        // sold-out entry may exist.
        ASSERT_EQ(soldOut.size(), *c.soldOut ? 1u : 0u);
        if (*c.soldOut) {
            EXPECT_EQ(soldOut[0].TextOf("variantId"), c.soldOut);
            EXPECT_EQ(At(&soldOut[0], {"newPurchaseSku"})->TextOf("stockCondition"), "sold-out");
        }
        // The shirt has nine variants but eight inventories. An item without selectors has a
        // single one.
        EXPECT_EQ(At(item, {"purchaseInfo", "variantMappedInventories"})->items.size(),
                  c.selectors == 0 ? 1u : c.variants - 1);  // the hidden variant has none
    }
}

// The pages that test a reader's care: other JSON with the same keys before the island, a page
// that looks like an app page but has no island, one whose island is broken, and one that carries
// a classic order form beside its island.
TEST_F(MarketSimTest, AppItemPagesThatMisleadAReader) {
    const std::string lookAlike = Utf8(Get("item", "/sim-shop/app-lookalike/"));
    // The search text stops at the hyphen that follows the island's name, so it finds the longer
    // id; the next search includes the closing quote and finds the real one.
    const std::size_t recommendation =
        lookAlike.find("<script type=\"application/json\" id=\"item-page-app-data-");
    const std::size_t real = lookAlike.find("<script type=\"application/json\" id=\"item-page-app-data\">");
    ASSERT_NE(recommendation, std::string::npos);
    ASSERT_NE(real, std::string::npos);
    // The order matters: a reader that takes the first id beginning with the right name would pick
    // up another item.
    EXPECT_LT(recommendation, real);
    const std::string other = lookAlike.substr(recommendation);
    // Cuts the text between the end of the opening tag and the next closing tag. It must be valid
    // JSON with the same paths, or it would mislead nobody.
    const std::optional<JsonValue> recommended = marketsim::ParseJson(
        other.substr(other.find('>') + 1, other.find("</script>") - other.find('>') - 1));
    ASSERT_TRUE(recommended);
    const JsonValue* otherItem = At(&*recommended, {"newApi", "itemInfoSku"});
    ASSERT_NE(otherItem, nullptr);
    // Both the item and the shop differ from the page's own, so taking this block by mistake shows
    // in the result.
    EXPECT_NE(otherItem->IntOf("itemId"), 10000104);
    EXPECT_NE(At(&*recommended, {"shop"})->TextOf("shopUrl"), "sim-shop");
    EXPECT_NE(At(&*recommended, {"api", "data", "itemInfoSku"}), nullptr);

    const std::string noIsland = Utf8(Get("item", "/sim-shop/app-no-island/"));
    // The page has the place where the buy box goes, which makes it look like an application page,
    // but offers neither the data nor an order form.
    EXPECT_NE(noIsland.find("id=\"rakutenLimitedId_aroundCart\""), std::string::npos);
    EXPECT_FALSE(ScriptText(noIsland, "item-page-app-data"));
    EXPECT_EQ(noIsland.find("/rms/mall/basket/vc"), std::string::npos);

    const std::optional<std::string> broken =
        ScriptText(Utf8(Get("item", "/sim-shop/app-broken-island/")), "item-page-app-data");
    // The island is found and has to fail at parsing; this is a different case from the page that
    // has none.
    ASSERT_TRUE(broken);
    EXPECT_FALSE(marketsim::ParseJson(*broken));

    const std::string both = Utf8(Get("item", "/sim-shop/app-with-classic-form/"));
    EXPECT_TRUE(ScriptText(both, "item-page-app-data"));
    EXPECT_NE(both.find("action=\"" + Sim_.Url("basket", "/rms/mall/basket/vc") + "\""), std::string::npos);
    EXPECT_NE(both.find("name=\"item_id\" value=\"10000107\""), std::string::npos);
    // Four pages were asked for in this test, and all of them, even those without usable data, are
    // logged as application item pages.
    EXPECT_EQ(Sim_.Requests("app-item").size(), 4u);
}

// The buy box's class names carry a hash made afresh for every page.
TEST_F(MarketSimTest, BuyBoxClassHashesChangeWithEveryLoad) {
    // Loads the page anew and takes the five characters after the fixed part of the class name. A
    // page without the class gives an empty text, which the size checks report.
    const auto hashOf = [this] {
        const std::string page = Utf8(Get("item", "/sim-shop/app-variants/"));
        const std::string marker = "type-sku-button--";
        const std::size_t at = page.find(marker);
        return at == std::string::npos ? std::string() : page.substr(at + marker.size(), 5);
    };
    const std::string first = hashOf();
    const std::string second = hashOf();
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(second.size(), 5u);
    // A reader that remembered the full class name from one load would not find the button on the
    // next, so only the part before the hash can be relied on.
    EXPECT_NE(first, second);
}

// The basket application's add: what it takes, what it refuses and why, for the item pages' origin
// only; a presale item only from its sale start, by the marketplace's clock.
TEST_F(MarketSimTest, CartAddTakesWhatTheBuyBoxSends) {
    // Begins with a comma because it is put into an object that is still open; the case adds the
    // closing brace.
    const std::string wrapping = R"(,"options":[{"name":"ラッピング","value":"なし"}])";
    struct Case {
        const char* name;
        std::string body;
        const char* resultCode;
    };
    // The item number is accepted both as a number and as a text: the second case sends it in
    // quotes. The refused cases each have one thing wrong, so the code can be traced to it.
    const Case cases[] = {
        {"a variant", R"({"itemId":10000101,"variantId":"sim-ts-red-M","quantity":2)" + wrapping + "}", "0"},
        {"an item without variants", R"({"itemId":"10000102","variantId":"sim-10000102","quantity":1})", "0"},
        {"a sold-out variant",
         R"({"itemId":10000101,"variantId":"sim-ts-blue-L","quantity":1)" + wrapping + "}", "E-SOLDOUT"},
        {"a hidden variant",
         R"({"itemId":10000101,"variantId":"sim-ts-white-L","quantity":1)" + wrapping + "}", "E-REQUEST"},
        {"more than the stock",
         R"({"itemId":10000101,"variantId":"sim-ts-red-S","quantity":4)" + wrapping + "}", "E-QUANTITY"},
        {"no quantity", R"({"itemId":10000102,"variantId":"sim-10000102","quantity":0})", "E-QUANTITY"},
        {"no option chosen",
         R"({"itemId":10000101,"variantId":"sim-ts-red-M","quantity":1,"options":[{"name":"ラッピング","value":""}]})",
         "E-OPTION"},
        {"an unknown item", R"({"itemId":99999999,"variantId":"sim-99999999","quantity":1})", "E-REQUEST"},
        {"no JSON", "itemId=10000102", "E-REQUEST"},
    };
    // The browser names the page's origin without a path, which is what Url gives for an empty
    // one.
    const std::string itemOrigin = Sim_.Url("item", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No cookie is sent, so no case sees the basket of the one before.
        const auto result = PostJson("cart.step", "/api/cart/add", c.body, {{"Origin", itemOrigin}});
        ASSERT_TRUE(result);
        // A refusal is not an HTTP error here. The status is 200 in each case and the code in the
        // JSON says what happened.
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), itemOrigin);
        EXPECT_EQ(result->get_header_value("Access-Control-Allow-Credentials"), "true");
        const std::optional<JsonValue> answer = marketsim::ParseJson(result->body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->TextOf("resultCode"), c.resultCode);
        EXPECT_FALSE(answer->TextOf("resultMessage").empty());
        // Only an added item gives the browser a basket.
        EXPECT_EQ(result->has_header("Set-Cookie"), std::string(c.resultCode) == "0");
    }
    std::vector<std::string> logged;
    for (const auto& line : Sim_.LogLines()) {
        // The simulator logs the outcome of each add, refused ones included, in the order they
        // came, which lets the list be compared with the table line by line.
        if (line.TextOf("event") == "cart-add") logged.push_back(line.TextOf("result_code"));
    }
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(logged.size(), std::size(cases));
    for (std::size_t i = 0; i < logged.size(); ++i) EXPECT_EQ(logged[i], cases[i].resultCode);
    EXPECT_EQ(Sim_.Requests("cart-add").size(), std::size(cases));

    // The browser asks before it sends JSON across origins; a page of another origin is refused.
    struct OriginCase {
        const char* name;
        std::string origin;
        int preflight;
    };
    const OriginCase origins[] = {{"item pages", itemOrigin, 204},
                                  {"another site", "http://elsewhere.localhost", 403}};
    for (const auto& c : origins) {
        SCOPED_TRACE(c.name);
        // Preflight is the OPTIONS request that a browser sends by itself before posting JSON to
        // another origin. The three extra headers are the ones it would send.
        const auto preflight =
            Https_->Options("/api/cart/add", {{"Host", Sim_.Host("cart.step")},
                                              {"Origin", c.origin},
                                              {"Access-Control-Request-Method", "POST"},
                                              {"Access-Control-Request-Headers", "content-type"}});
        ASSERT_TRUE(preflight);
        EXPECT_EQ(preflight->status, c.preflight);
        // An allowed origin is named back exactly. For a refused one the header must be missing,
        // which reads as an empty text.
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"),
                  c.preflight == 204 ? c.origin : "");
    }
    // The body is one that was accepted above, so the origin is the only reason left for the
    // refusal.
    const auto foreign =
        PostJson("cart.step", "/api/cart/add", cases[1].body, {{"Origin", "http://elsewhere.localhost"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);

    // Before its sale start the presale page says so and the add is refused; once the
    // marketplace's clock has passed the start, the same add is taken.
    const std::string presaleAdd = R"({"itemId":10000103,"variantId":"sim-10000103","quantity":1})";
    // Posts without an Origin header, which the simulator accepts; just a foreign origin is turned
    // away.
    const auto codeOf = [&] {
        const auto result = PostJson("cart.step", "/api/cart/add", presaleAdd);
        return result ? marketsim::ParseJson(result->body).value_or(JsonValue{}).TextOf("resultCode") : "";
    };
    // The address of the page sets the sale start, and the simulator keeps it: the add that
    // follows names no start and is still refused as too early.
    const std::string before = Utf8(Get("item", "/sim-shop/app-presale/?sale_in=60"));
    EXPECT_NE(before.find("販売期間前です"), std::string::npos);
    EXPECT_NE(before.find("販売期間 "), std::string::npos);
    EXPECT_EQ(codeOf(), "E-PERIOD");
    // Moves the marketplace's clock two hours ahead, past the start set above, so the test need
    // not wait.
    Sim_.SetClockOffset(2 * 60 * 60);
    EXPECT_EQ(Utf8(Get("item", "/sim-shop/app-presale/")).find("販売期間前です"), std::string::npos);
    EXPECT_EQ(codeOf(), "0");
    // An address that sets a later start makes it a presale again.
    EXPECT_NE(Utf8(Get("item", "/sim-shop/app-presale/?sale_in=180")).find("販売期間前です"),
              std::string::npos);
    EXPECT_EQ(codeOf(), "E-PERIOD");

    // Sold out at the second: an add that would be made is refused once, the next one made.
    ASSERT_EQ(Sim_.SetScenarios("sold-out:1"), "");
    // The count of 1 is used up by this refusal, and the identical add after it succeeds. A reader
    // of the code can take the pair as the meaning of a count.
    EXPECT_EQ(ResultCode(PostJson("cart.step", "/api/cart/add", cases[1].body)), "E-SOLDOUT");
    EXPECT_EQ(ResultCode(PostJson("cart.step", "/api/cart/add", cases[1].body)), "0");

    // A marketplace that sheds load refuses the add before making it.
    const std::size_t made = Sim_.LogLines().size();
    ASSERT_EQ(Sim_.SetScenarios("error-cart-add:1"), "");
    const auto busy = PostJson("cart.step", "/api/cart/add", cases[1].body);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_NE(Utf8(busy).find("アクセスが集中しております"), std::string::npos);
    const auto lines = Sim_.LogLines();
    // One line more is the request itself. An add that reached the basket application would have
    // written its cart-add event as a second line.
    ASSERT_EQ(lines.size(), made + 1);
    EXPECT_EQ(lines.back().TextOf("page"), "cart-add");
}

// The login application's server side and the basket's sign-in: the account posted as JSON, a
// one-time code for the basket's own address, the basket's session cookie that outlives the
// browser's run, and the member the login remembers for this browser.
TEST_F(MarketSimTest, LoginSignsTheBasketIn) {
    const std::string callback = Sim_.Url("cart.step", "/auth/callback");
    // Kept as one string because it is used in several ways: as a request, as the expected login
    // address and as the query that must survive a redirect. Parameter order and encoding must
    // match what the simulator writes.
    const std::string authorize =
        "/sso/authorize?client_id=sim-cart&redirect_uri=" + marketsim::PercentEncode(callback) +
        "&response_type=code&scope=openid";
    const auto signIn = Get("login.account", authorize);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->status, 200);
    EXPECT_EQ(signIn->get_header_value("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(Sim_.Requests("account-authorize").size(), 1u);
    // The return address belongs to another site. The login refuses it at once with 400 and shows
    // no sign-in page.
    const auto elsewhere = Get("login.account", "/sso/authorize?client_id=sim-cart&redirect_uri=" +
                                                    marketsim::PercentEncode("https://elsewhere.localhost/") +
                                                    "&response_type=code");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 400);

    // Without a session the basket offers the login, which returns to the basket's own address.
    const auto guest = Get("cart.step", "/cart");
    ASSERT_TRUE(guest);
    // 20 is the length of the text "__INITIAL_STATE__ = ", which puts the start on the first
    // character of the JSON; the end is the semicolon before the closing tag.
    const std::optional<JsonValue> guestState = marketsim::ParseJson(
        guest->body.substr(guest->body.find("__INITIAL_STATE__ = ") + 20,
                           guest->body.find(";</script>") - guest->body.find("__INITIAL_STATE__ = ") - 20));
    ASSERT_TRUE(guestState);
    EXPECT_EQ(guestState->Find("member")->kind, JsonValue::Kind::Null);
    // The part after # selects the view inside the login application. It is never sent to a
    // server, which is why the requests in this test leave it off.
    EXPECT_EQ(guestState->TextOf("loginUrl"), Sim_.Url("login.account", authorize) + "#/sign_in");

    const auto login = [&](const std::string& password) {
        return PostJson("login.account", "/v2/login",
                        R"({"username":"test-user","password":")" + password +
                            R"(","client_id":"sim-cart","redirect_uri":")" + callback + "\"}");
    };
    const auto refused = login("wrong");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(marketsim::ParseJson(refused->body)->TextOf("message"),
              "ユーザIDまたはパスワードが正しくありません");
    // A refused login must not leave the browser remembered.
    EXPECT_FALSE(refused->has_header("Set-Cookie"));

    const auto accepted = login("test-pass");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    const JsonValue answer = marketsim::ParseJson(accepted->body).value_or(JsonValue{});
    EXPECT_EQ(answer.TextOf("status"), "ok");
    const std::string redirect = answer.TextOf("redirect");
    // The code is appended to the address that was given, so the redirect can be trusted to begin
    // with the callback before the code is cut out.
    ASSERT_EQ(redirect.rfind(callback + "?code=", 0), 0u) << redirect;
    const std::string remembered = accepted->get_header_value("Set-Cookie");
    EXPECT_EQ(remembered.rfind("sim_account=", 0), 0u);
    // Max-Age makes the cookie outlast the browser's run; without it a browser drops the cookie
    // when it closes.
    EXPECT_NE(remembered.find("Max-Age="), std::string::npos);

    // The callback takes the code once and gives the basket's session a lasting cookie.
    const std::string code = redirect.substr(redirect.find("?code=") + 6);
    const auto callbackAnswer = Get("cart.step", "/auth/callback?code=" + code);
    ASSERT_TRUE(callbackAnswer);
    EXPECT_EQ(callbackAnswer->status, 302);
    EXPECT_EQ(callbackAnswer->get_header_value("Location"), Sim_.Url("cart.step", "/cart"));
    const std::string cartCookie = callbackAnswer->get_header_value("Set-Cookie");
    ASSERT_EQ(cartCookie.rfind("sim_cart=", 0), 0u);
    EXPECT_NE(cartCookie.find("Max-Age="), std::string::npos);
    EXPECT_NE(cartCookie.find("Secure"), std::string::npos);
    // The same code a second time is an error, even though the first use succeeded.
    const auto reused = Get("cart.step", "/auth/callback?code=" + code);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->status, 400);

    // Only the name and value go back to the server; the attributes after the first semicolon are
    // meant for the browser.
    const std::string session = cartCookie.substr(0, cartCookie.find(';'));
    const auto member = Get("cart.step", "/cart", {{"Cookie", session}});
    ASSERT_TRUE(member);
    const std::string body = member->body;
    const std::optional<JsonValue> memberState =
        marketsim::ParseJson(body.substr(body.find("__INITIAL_STATE__ = ") + 20,
                                         body.find(";</script>") - body.find("__INITIAL_STATE__ = ") - 20));
    ASSERT_TRUE(memberState);
    EXPECT_EQ(At(&*memberState, {"member"})->TextOf("id"), "test-user");
    // The log names the session by the bare cookie value, so the cookie's name is cut off before
    // comparing.
    EXPECT_EQ(Sim_.Requests("cart").back().TextOf("session"),
              session.substr(std::string("sim_cart=").size()));

    // This browser is remembered: the login asks for the password only.
    const std::string account = remembered.substr(0, remembered.find(';'));
    // Sends the login's cookie, not the basket's. The member is known from it, and the login
    // redirects to the page that asks for the password alone.
    const auto known = Get("login.account", authorize, {{"Cookie", account}});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 302);
    const std::string upgrade = Follow(known, "login.account");
    EXPECT_EQ(upgrade.substr(0, upgrade.find('?')), "/session/upgrade");
    // The queries are compared as parsed pairs, so the redirect may reorder or re-encode its
    // parameters but may not lose or change one.
    EXPECT_EQ(marketsim::ParseUrlEncoded(upgrade.substr(upgrade.find('?') + 1)),
              marketsim::ParseUrlEncoded(authorize.substr(authorize.find('?') + 1)));
    const std::string upgradePage = Get("login.account", upgrade, {{"Cookie", account}})->body;
    EXPECT_NE(upgradePage.find(R"("mode":"upgrade","member":"test-user")"), std::string::npos);
    // prompt=login asks for the full sign-in page even from a remembered browser: status 200 and
    // no redirect.
    EXPECT_EQ(Get("login.account", authorize + "&prompt=login", {{"Cookie", account}})->status, 200);

    // The password never reaches the log.
    for (const auto& line : Sim_.Requests("account-login")) {
        EXPECT_EQ(line.Find("form")->TextOf("password"), "***");
        EXPECT_EQ(line.Find("form")->TextOf("username"), "test-user");
    }
    std::ifstream raw(Sim_.LogPath());
    const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("test-pass"), std::string::npos);
}

// A login whose account needs a code after the password: the right password alone gets no code.
TEST_F(MarketSimTest, LoginCodeStepStandsBeforeTheCode) {
    // Set without a count, so it stays in force for all three cases.
    ASSERT_EQ(Sim_.SetScenarios("login-code"), "");
    const std::string callback = Sim_.Url("cart.step", "/auth/callback");
    struct Case {
        const char* name;
        const char* code;  // nullptr: none sent
        int status;
        const char* result;
    };
    // The posts do not build on each other; each sends the account again. The first and the last
    // both have status 200, so the status member in the JSON has to tell a request for the code
    // from a finished login.
    const Case cases[] = {
        {"password only", nullptr, 200, "challenge"},
        {"a wrong code", "000000", 401, "error"},
        {"the code", "123456", 200, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is left open so that the code can be added; the closing brace is put on when
        // the body is sent.
        std::string body =
            R"({"username":"test-user","password":"test-pass","client_id":"sim-cart","redirect_uri":")" +
            callback + "\"";
        if (c.code) body += R"(,"code":")" + std::string(c.code) + "\"";
        const auto result = PostJson("login.account", "/v2/login", body + "}");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(marketsim::ParseJson(result->body).value_or(JsonValue{}).TextOf("status"), c.result);
    }
}

// The shirt is offered with a wrapping choice, and an add without a value for it is refused with
// E-OPTION, so the body names one. The mug below needs none.
constexpr const char* kAddShirt =
    R"({"itemId":10000101,"variantId":"sim-ts-red-M","quantity":2,"options":[{"name":"ラッピング","value":"なし"}]})";
constexpr const char* kAddMug = R"({"itemId":10000102,"variantId":"sim-10000102","quantity":1})";

// The basket application's checkout: the confirmation route shows the member's basket, and the
// final call orders all of it once, logging the mail-magazine rows that stayed checked; the same
// call again finds the basket empty. A guest and another origin are refused.
TEST_F(MarketSimTest, CheckoutOrdersTheMembersBasketOnce) {
    const Member member = SignIn();
    ASSERT_EQ(member.cart.rfind("sim_cart=", 0), 0u);
    // Shirt first, then mug. The lists in the commit are expected in this order.
    EXPECT_EQ(ResultCode(AddToCart(member.cart, kAddShirt)), "0");
    EXPECT_EQ(ResultCode(AddToCart(member.cart, kAddMug)), "0");

    const auto page = Get("cart.step", "/order-confirmation", {{"Cookie", member.cart}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=UTF-8");
    // The page holds its data as JSON and the checkout is drawn from it by script, so the checks
    // read the state and do not look for visible text.
    const JsonValue state = InitialState(page->body);
    EXPECT_EQ(At(&state, {"member"})->TextOf("id"), "test-user");
    EXPECT_FALSE(At(&state, {"member"})->TextOf("address").empty());
    EXPECT_FALSE(At(&state, {"member"})->TextOf("payment").empty());
    ASSERT_NE(state.Find("items"), nullptr);
    EXPECT_EQ(state.Find("items")->items.size(), 2u);
    ASSERT_NE(state.Find("mailMagazines"), nullptr);
    // The number of rows comes from the simulator's own list, so the check holds when a row is
    // added there.
    EXPECT_EQ(state.Find("mailMagazines")->items.size(), marketsim::MailMagazineKeys().size());
    EXPECT_EQ(AppConfig(page->body).TextOf("finalLabel"), "注文を確定する");
    EXPECT_EQ(Sim_.Requests("order-confirmation").size(), 1u);

    // A guest's 購入手続き goes to the login, which returns to the basket.
    const std::string guest = CookieOf(AddToCart("", kAddMug));
    ASSERT_EQ(guest.rfind("sim_cart=", 0), 0u);
    const auto guestPage = Get("cart.step", "/cart", {{"Cookie", guest}});
    const std::string signIn = AppConfig(guestPage->body).TextOf("signInUrl");
    EXPECT_EQ(signIn, InitialState(guestPage->body).TextOf("loginUrl"));
    EXPECT_NE(signIn.find(
                  "redirect_uri=" + marketsim::PercentEncode(Sim_.Url("cart.step", "/auth/callback")) + "&"),
              std::string::npos)
        << signIn;
    EXPECT_EQ(ResultCode(ConfirmOrder(guest)), "E-LOGIN");
    // The item pages' origin may add to the basket, as the add test shows, but it may not place an
    // order, even with the member's own cookie.
    const auto foreign = PostJson("cart.step", "/api/order/confirm", "{}",
                                  {{"Cookie", member.cart}, {"Origin", Sim_.Url("item", "")}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    // Neither the guest's call nor the foreign one has ordered anything, so the commit checked
    // below comes from the call that follows.
    EXPECT_EQ(EventCount("commit"), 0u);

    // The list names the rows that are still checked at the time of the order; the log must repeat
    // just these.
    const auto confirmed = ConfirmOrder(member.cart, R"({"mailMagazines":["market-news"]})");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->status, 200);
    const JsonValue answer = marketsim::ParseJson(confirmed->body).value_or(JsonValue{});
    EXPECT_EQ(answer.TextOf("resultCode"), "0");
    const std::string orderNumber = answer.TextOf("orderNumber");
    EXPECT_EQ(orderNumber.rfind("400001-", 0), 0u) << orderNumber;

    const auto again = ConfirmOrder(member.cart);
    // The basket was emptied by the order, so a call repeated by mistake gets its own code and
    // cannot order twice.
    EXPECT_EQ(ResultCode(again), "E-CART");
    const auto commits = Sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    const JsonValue& commit = commits[0];
    EXPECT_EQ(commit.TextOf("store"), "cart");
    EXPECT_EQ(commit.TextOf("order_number"), orderNumber);
    EXPECT_EQ(commit.TextOf("host"), Sim_.Host("cart.step"));
    // Ties the commit to this member's basket: the log has the bare session, the cookie has its
    // name in front.
    EXPECT_EQ("sim_cart=" + commit.TextOf("session"), member.cart);
    // Collects one list of the commit as plain texts. A missing list gives an empty result, and
    // the comparison then fails with a readable difference.
    const auto texts = [&](std::string_view key) {
        std::vector<std::string> out;
        if (const JsonValue* list = commit.Find(key)) {
            for (const auto& item : list->items) out.push_back(item.text);
        }
        return out;
    };
    // The three lists run in parallel: position 0 is two shirts in red and M, position 1 is one
    // mug.
    EXPECT_EQ(texts("item_ids"), (std::vector<std::string>{"10000101", "10000102"}));
    EXPECT_EQ(texts("variant_ids"), (std::vector<std::string>{"sim-ts-red-M", "sim-10000102"}));
    EXPECT_EQ(texts("quantities"), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(texts("checked"), (std::vector<std::string>{"market-news"}));
    // The basket the browser sees afterwards is empty, so the confirmation route cannot stand.
    EXPECT_EQ(InitialState(Get("cart.step", "/order-confirmation", {{"Cookie", member.cart}})->body)
                  .Find("items")
                  ->items.size(),
              0u);
}

// A marketplace that sheds load turns the basket application's requests away before they act:
// 503 or 403 with the busy page, or the content network's 43-byte page with status 200. ":1" turns
// away one request; the same request again is served.
TEST_F(MarketSimTest, RefusalsBeforeTheFinalButtonActOnNothing) {
    // One request that is to be turned away, and the status it then gets. A null body means a page
    // to load, any other a call to post.
    struct Case {
        const char* name;
        const char* scenario;
        const char* path;  // GET for a route, POST with body for a call
        const char* body;
        int status;
    };
    // error answers 503, block 403 and deny 200. The deny cases are the treacherous ones, because
    // their status says that all went well.
    const Case cases[] = {
        {"the add throttled", "error-cart-add:1", "/api/cart/add", kAddMug, 503},
        {"the add blocked", "block-cart-add:1", "/api/cart/add", kAddMug, 403},
        {"the add denied", "deny-cart-add:1", "/api/cart/add", kAddMug, 200},
        {"the basket blocked", "block-cart:1", "/cart", nullptr, 403},
        {"the confirmation denied", "deny-order-confirmation:1", "/order-confirmation", nullptr, 200},
        {"the order throttled", "error-order-confirm:1", "/api/order/confirm", "{}", 503},
        {"the order blocked", "block-order-confirm:1", "/api/order/confirm", "{}", 403},
        {"the order denied", "deny-order-confirm:1", "/api/order/confirm", "{}", 200},
    };
    const Member member = SignIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's switch first, so that the add on the next line cannot be
        // refused by it. That add gives the order cases something to order.
        ASSERT_EQ(Sim_.SetScenarios("none"), "");
        ASSERT_EQ(ResultCode(AddToCart(member.cart, kAddShirt)), "0");
        // Counted after the preparing add, so the refused request alone could change the numbers.
        const std::size_t adds = EventCount("cart-add");
        const std::size_t commits = EventCount("commit");
        ASSERT_EQ(Sim_.SetScenarios(c.scenario), "");
        // Sends exactly the same request each time, so the different outcomes below come from the
        // switch and not from the request.
        const auto send = [&] {
            return c.body ? PostJson("cart.step", c.path, c.body, {{"Cookie", member.cart}})
                          : Get("cart.step", c.path, {{"Cookie", member.cart}});
        };
        const auto refused = send();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, c.status);
        // With status 200 a caller has to look at the body: it is 43 bytes long, is no page of the
        // application and is no JSON answer either.
        if (c.status == 200) {
            EXPECT_EQ(refused->body.size(), 43u);
            EXPECT_EQ(refused->body.find("__INITIAL_STATE__"), std::string::npos);
            EXPECT_FALSE(marketsim::ParseJson(refused->body));
        } else {
            EXPECT_NE(Utf8(refused).find("<title>アクセスが集中しております</title>"), std::string::npos);
        }
        // No event line was added, so the refusal came before the basket or the order was touched.
        EXPECT_EQ(EventCount("cart-add"), adds);
        EXPECT_EQ(EventCount("commit"), commits);

        // The scenario's count is used up, and the repeated request goes through. This is what
        // makes it harmless to send a refused request again.
        const auto served = send();
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        if (c.body) {
            EXPECT_EQ(ResultCode(served), "0");
        } else {
            EXPECT_NE(served->body.find("__INITIAL_STATE__"), std::string::npos);
        }
    }
    // Only the orders served after a refusal were made.
    EXPECT_EQ(EventCount("commit"), 3u);
}

// The order call whose answer never comes: the order is made and logged all the same.
TEST_F(MarketSimTest, OrderWithoutAnswerIsMadeAllTheSame) {
    const Member member = SignIn();
    ASSERT_EQ(ResultCode(AddToCart(member.cart, kAddMug)), "0");
    ASSERT_EQ(Sim_.SetScenarios("noanswer-order-confirm"), "");
    // The call blocks until the answer is released, so it runs in a thread with a client of its
    // own and leaves the fixture's clients free.
    std::thread waiting([&] {
        const auto other = ClientOf(Sim_, Port::Https);
        other->Post("/api/order/confirm", {{"Host", Sim_.Host("cart.step")}, {"Cookie", member.cart}}, "{}",
                    "application/json");
    });
    // Waits until the simulator is holding one response. From then on the order has been dealt
    // with, and its commit must be in the log although the client has heard nothing.
    ASSERT_TRUE(Sim_.WaitForHeld(1));
    EXPECT_EQ(Sim_.Commits().size(), 1u);
    // Must come before the join: the thread ends only when its request does.
    Sim_.ReleaseHeld();
    waiting.join();
    ASSERT_EQ(Sim_.SetScenarios("none"), "");
    // A caller that takes silence for failure and orders again meets an empty basket, and the
    // number of commits stays at one.
    EXPECT_EQ(ResultCode(ConfirmOrder(member.cart)), "E-CART");
    EXPECT_EQ(Sim_.Commits().size(), 1u);
}

// The switches of the checkout reach the application's page only where the checkout can be
// reached (a basket with items), so a count is not used up by an empty basket.
TEST_F(MarketSimTest, CheckoutSwitchesShapeTheApplication) {
    // One switch and the member of the page's configuration it changes. Labels are texts and the
    // other members booleans, and isText tells the reading lambda which field to use.
    struct Case {
        const char* name;
        const char* scenario;
        const char* member;  // the configuration's member that changes
        bool isText;
        const char* value;  // text, or "true"/"false"
    };
    const Case cases[] = {
        {"the final button's label", "final-label=ご注文を確定する:1", "finalLabel", true,
         "ご注文を確定する"},
        {"no final button", "no-final-button:1", "finalButton", false, "false"},
        {"a completion kiboro does not know", "complete-unknown:1", "completeKnown", false, "false"},
        {"controls that ignore scripts' events", "cart-trusted-only:1", "trustedOnly", false, "true"},
    };
    const Member member = SignIn();
    // Loads the basket page each time, because the switch acts while a page is being made and uses
    // up its count there.
    const auto config = [&](const std::string& cookie) {
        return AppConfig(Get("cart.step", "/cart", {{"Cookie", cookie}})->body);
    };
    const auto value = [](const JsonValue& config, const Case& c) {
        const JsonValue* found = config.Find(c.member);
        // A missing member gets a text of its own, so it is not taken for false.
        if (!found) return std::string("<none>");
        return c.isText ? found->text : std::string(found->boolean ? "true" : "false");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every scenario has a count of 1, and the basket is empty at this point: for the first
        // case after signing in, for the others after the order that ends the loop.
        ASSERT_EQ(Sim_.SetScenarios(c.scenario), "");
        // This load must still show the usual value and must not use up the count.
        const std::string usual = value(config(member.cart), c);
        EXPECT_NE(usual, c.value);
        ASSERT_EQ(ResultCode(AddToCart(member.cart, kAddMug)), "0");
        // With an item in the basket the first load is changed, and the second is back to the
        // usual value. The order of these two lines is the check of the count.
        EXPECT_EQ(value(config(member.cart), c), c.value);
        EXPECT_EQ(value(config(member.cart), c), usual);
        // Ordering empties the basket again, which the next case depends on.
        ASSERT_EQ(ResultCode(ConfirmOrder(member.cart)), "0");
    }
}

// The password page in the middle of a purchase: 購入手続き sends a remembered member to the
// password-only login, which returns the browser to the confirmation.
TEST_F(MarketSimTest, ReauthenticationReturnsToTheConfirmation) {
    // Both cookies are needed here: the basket's to load the page and return to it, the login's to
    // be recognised as a known member.
    const Member member = SignIn();
    ASSERT_EQ(ResultCode(AddToCart(member.cart, kAddMug)), "0");
    ASSERT_EQ(Sim_.SetScenarios("reauth-confirm:1"), "");
    // The switch appears in the page's configuration as an address to go to before the
    // confirmation. It is empty when no password is asked for.
    const std::string reauth =
        AppConfig(Get("cart.step", "/cart", {{"Cookie", member.cart}})->body).TextOf("reauthUrl");
    const std::string origin = Sim_.Url("login.account", "");
    ASSERT_EQ(reauth.rfind(origin + "/session/upgrade?", 0), 0u) << reauth;
    // Leaves off the origin, which Get adds through the site, and the part from #, which a browser
    // does not send.
    const std::string upgrade = reauth.substr(origin.size(), reauth.find('#') - origin.size());
    const auto page = Get("login.account", upgrade, {{"Cookie", member.account}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(R"("mode":"upgrade","member":"test-user")"), std::string::npos);
    // Once used, the switch sends the next basket straight on.
    EXPECT_EQ(AppConfig(Get("cart.step", "/cart", {{"Cookie", member.cart}})->body).TextOf("reauthUrl"), "");

    // Taken from the address and not built here, since the return address for this purchase
    // differs from that of a plain sign-in.
    const std::string redirectUri =
        marketsim::ParseUrlEncoded(upgrade.substr(upgrade.find('?') + 1))["redirect_uri"];
    const auto login = PostJson("login.account", "/v2/login",
                                R"({"username":"test-user","password":"test-pass","client_id":"sim-cart",)"
                                R"("redirect_uri":")" +
                                    redirectUri + "\"}",
                                {{"Cookie", member.account}});
    const std::string redirect = marketsim::ParseJson(login->body).value_or(JsonValue{}).TextOf("redirect");
    // The code follows an ampersand here, where a plain sign-in has a question mark: this return
    // address already has a query, and a second question mark would spoil it.
    ASSERT_EQ(redirect.rfind(redirectUri + "&code=", 0), 0u) << redirect;
    // The basket's cookie goes along so that the callback can continue the session that holds the
    // mug.
    const auto callback =
        Get("cart.step", redirect.substr(Sim_.Url("cart.step", "").size()), {{"Cookie", member.cart}});
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->status, 302);
    // After a plain sign-in the callback leads to /cart; here it must lead on to the confirmation.
    EXPECT_EQ(callback->get_header_value("Location"), Sim_.Url("cart.step", "/order-confirmation"));
    // Same name and value as before: the session was kept. A new one would have come with an empty
    // basket.
    EXPECT_EQ(callback->get_header_value("Set-Cookie").substr(0, member.cart.size()), member.cart);
}

TEST_F(MarketSimTest, ScenariosShapeThePages) {
    struct Case {
        const char* name;
        const char* scenarios;
        const char* site;
        const char* path;
        const char* present;  // in the page; empty: nothing required
        const char* absent;   // not in the page; empty: nothing forbidden
    };
    // Each case gives a text that must be there and one that must not. This separates a page with
    // a part missing from an error page: the item page without its form still shows its price.
    const Case cases[] = {
        {"error page on the item step", "error-item", "item", "/sim-shop/option-item/", "【楽天市場】エラー",
         "item_id"},
        {"item page without its form", "lack-item", "item", "/sim-shop/option-item/", "price2",
         "/rms/mall/basket/vc"},
        {"login without the password field", "lack-login", "login", "/login", "name=\"u\"", "name=\"p\""},
        {"login form posting elsewhere", "login-elsewhere", "login", "/login", "fake-login.localhost", ""},
        {"other steps leave a page alone", "error-basket,lack-login", "item", "/sim-shop/units-item/",
         "name=\"units\"", "error.gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting a list replaces the one before, so no case inherits a switch.
        ASSERT_EQ(Sim_.SetScenarios(c.scenarios), "");
        const std::string page = Utf8(Get(c.site, c.path));
        // An empty text has a zero as its first character and skips the check; searching for it
        // would succeed on any page.
        if (*c.present) {
            EXPECT_NE(page.find(c.present), std::string::npos) << page;
        }
        if (*c.absent) {
            EXPECT_EQ(page.find(c.absent), std::string::npos) << page;
        }
    }

    // A count limits an entry to that many requests.
    ASSERT_EQ(Sim_.SetScenarios("error-item:1"), "");
    // The browser's own requests do not use it up.
    EXPECT_EQ(Get("item", "/favicon.ico")->status, 404);
    // The first page request gets the error and the next one the item, so the count was still
    // whole after the request for the icon.
    EXPECT_NE(Utf8(Get("item", "/sim-shop/option-item/")).find("error.gif"), std::string::npos);
    EXPECT_EQ(Utf8(Get("item", "/sim-shop/option-item/")).find("error.gif"), std::string::npos);

    // The control host switches scenarios for a process the test did not start itself.
    const auto set = Post("control", "/scenario", "set=loop-item");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    const auto loop = Get("item", "/sim-shop/option-item/");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    // The redirect points at the same page with a mark in its query, so a client that follows it
    // does not get to the item.
    EXPECT_EQ(loop->get_header_value("Location"), Sim_.Url("item", "/sim-shop/option-item/?loop=1"));
    // item is a step that error can act on and nowhere is not, so the list is refused with 400.
    const auto bad = Post("control", "/scenario", "set=error-nowhere");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

// Tests the list of switches by itself, without a server. An accepted entry has a fault, perhaps a
// step, a value after the equals sign and a count after the colon.
TEST(MarketSimScenarios, ListSyntax) {
    struct Case {
        const char* name;
        const char* list;
        bool accepted;
        const char* described;
    };
    // described is the list as the object writes it back: spaces are gone, while values and counts
    // stay. Both an empty list and the word none clear everything.
    const Case cases[] = {
        {"empty", "", true, ""},
        {"none", "none", true, ""},
        {"fault and step", "error-delivery", true, "error-delivery"},
        {"count", "lack-delivery:1", true, "lack-delivery:1"},
        {"global delay", "slow=250", true, "slow=250"},
        {"step delay with count and spaces", " slow-item=10:2 , no-quick", true, "slow-item=10:2,no-quick"},
        {"today's pages", "error-app-item,slow-cart-add=5:1,login-code", true,
         "error-app-item,slow-cart-add=5:1,login-code"},
        {"checkout", "block-order-confirm:2,deny-cart,final-label=ご注文を確定する:1,reauth-confirm", true,
         "block-order-confirm:2,deny-cart,final-label=ご注文を確定する:1,reauth-confirm"},
        {"label without its text", "final-label", false, ""},
        {"text on a flag that takes none", "no-final-button=x", false, ""},
        {"unknown step", "error-payment", false, ""},
        {"unknown fault", "crash-item", false, ""},
        {"delay without value", "slow", false, ""},
        {"value on a fault that takes none", "error-item=5", false, ""},
        {"zero count", "error-item:0", false, ""},
        {"negative delay", "slow=-1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marketsim::Scenarios scenarios;
        // Puts a known switch in force first. Without it a refused list and a cleared one would
        // look the same afterwards.
        ASSERT_EQ(scenarios.Set("fake-login"), "");
        const std::string error = scenarios.Set(c.list);
        // Set returns an empty text on success and otherwise the reason, which is shown if the
        // outcome is not the expected one.
        EXPECT_EQ(error.empty(), c.accepted) << error;
        // A refused list leaves the previous one in force.
        EXPECT_EQ(scenarios.Describe(), c.accepted ? c.described : "fake-login");
    }
}

TEST_F(MarketSimTest, HeldResponsesEndWhenReleased) {
    // Two kinds of delay that have to be held apart: the basket gives no answer at all, the login
    // begins its page and does not finish it.
    ASSERT_EQ(Sim_.SetScenarios("noanswer-basket,hang-login"), "");
    // Written by the waiting thread and read only after its join, so it needs no lock.
    std::string hungBody;
    std::thread waiting([&] {
        const auto other = ClientOf(Sim_, Port::Https);
        if (const auto result = other->Get("/login", {{"Host", Sim_.Host("login")}})) hungBody = result->body;
    });
    // The result is ignored; this request is here to be the second one held.
    std::thread silent([&] {
        const auto other = ClientOf(Sim_, Port::Https);
        other->Get("/rms/mall/basket/cart", {{"Host", Sim_.Host("basket")}});
    });
    // Both requests must have reached the simulator before the log is read, and they may arrive in
    // either order.
    ASSERT_TRUE(Sim_.WaitForHeld(2));
    // Both requests are already in the log while they are held.
    EXPECT_EQ(Sim_.Requests("login").size(), 1u);
    EXPECT_EQ(Sim_.Requests("basket").size(), 1u);
    // Other requests are still served meanwhile.
    EXPECT_EQ(Get("item", "/kiboro/version.txt")->status, 200);
    // Ends both held requests, which lets the threads finish; joining them earlier would wait on
    // requests that are still held.
    Sim_.ReleaseHeld();
    waiting.join();
    silent.join();
    // The hung page was cut off: its end never arrived.
    EXPECT_EQ(hungBody.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace kiboro::test
