// The marketplace simulator over real HTTP and HTTPS: routing by Host and scheme, the test
// certificate, EUC-JP pages, the order steps with a session, the request log, the endpoints file and
// the scenario switches; its time server.
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "MarketSim.h"
#include "SimCertificate.h"
#include "SimEncoding.h"
#include "SimScenarios.h"
#include "net/Sntp.h"

namespace kiboro::test {
namespace {

using marketsim::JsonValue;

X509* SimCertificate() {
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
    X509_free(certificate);
    return store;
}

enum class Port { Http, Https };

// A client of one of the simulator's ports on 127.0.0.1. The https client checks the server's
// certificate against trust, by default the simulator's certificate alone.
std::unique_ptr<httplib::Client> ClientOf(const MarketSim& sim, Port port,
                                          X509_STORE* trust = SimCertificateStore()) {
    const std::string origin = port == Port::Https ? "https://127.0.0.1:" + std::to_string(sim.HttpsPort())
                                                   : "http://127.0.0.1:" + std::to_string(sim.Port());
    auto client = std::make_unique<httplib::Client>(origin);
    if (port == Port::Https) {
        client->enable_server_certificate_verification(true);
        if (trust) client->set_ca_cert_store(trust);
    } else {
        X509_STORE_free(trust);
    }
    client->set_read_timeout(30, 0);
    return client;
}

std::int64_t UnixMicroseconds() {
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
    return count == 1 ? found : JsonValue{};
}

// The port that serves site.
Port PortOf(const MarketSim& sim, std::string_view site) {
    return sim.Url(site, "").starts_with("https:") ? Port::Https : Port::Http;
}

class MarketSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sim_.Start(), "");
        http_ = ClientOf(sim_, Port::Http);
        https_ = ClientOf(sim_, Port::Https);
    }

    httplib::Client& ClientFor(std::string_view site) {
        return PortOf(sim_, site) == Port::Https ? *https_ : *http_;
    }

    httplib::Result Get(std::string_view site, const std::string& path) {
        return ClientFor(site).Get(path.c_str(), {{"Host", sim_.Host(site)}});
    }

    httplib::Result Post(std::string_view site, const std::string& path, const std::string& body) {
        return ClientFor(site).Post(path.c_str(), {{"Host", sim_.Host(site)}}, body,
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
        const std::string origin = sim_.Url(site, "");
        EXPECT_EQ(location.rfind(origin, 0), 0u) << location;
        return location.substr(origin.size());
    }

    MarketSim sim_;
    std::unique_ptr<httplib::Client> http_;
    std::unique_ptr<httplib::Client> https_;
};

TEST_F(MarketSimTest, RoutesByHostHeader) {
    struct Case {
        const char* name;
        const char* site;
        const char* path;
        int status;
        const char* contains;
    };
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
        const std::string body = c.status == 200 ? Utf8(result) : result->body;
        EXPECT_NE(body.find(c.contains), std::string::npos) << body;
    }

    // Each host answers under the marketplace's scheme for it, and only there.
    struct SchemeCase {
        const char* site;
        Port port;
    };
    const SchemeCase schemes[] = {
        {"item", Port::Http},    {"books", Port::Http},       {"affiliate", Port::Http},
        {"basket", Port::Https}, {"books-step", Port::Https}, {"reserve", Port::Https},
        {"ask", Port::Https},    {"login", Port::Https},      {"fake-login", Port::Https}};
    for (const auto& c : schemes) {
        SCOPED_TRACE(c.site);
        EXPECT_EQ(PortOf(sim_, c.site), c.port);
        const Port other = c.port == Port::Http ? Port::Https : Port::Http;
        const auto served = ClientOf(sim_, c.port)->Get("/img/x.gif", {{"Host", sim_.Host(c.site)}});
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        const std::string host = std::string(c.site) + ".localhost:" +
                                 std::to_string(other == Port::Https ? sim_.HttpsPort() : sim_.Port());
        const auto refused = ClientOf(sim_, other)->Get("/img/x.gif", {{"Host", host}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404);
    }

    const auto version = Get("item", "/kiboro/version.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, KIBORO_VERSION);

    const std::string item = sim_.Url("item", "/sim-shop/units-item/");
    const auto redirect = Get("affiliate", "/?url=" + marketsim::PercentEncode(item));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), item);
    const auto refused = Get("affiliate", "/?url=javascript%3Aalert(1)");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

TEST_F(MarketSimTest, PagesAreEucJpShapedForTheReader) {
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
    EXPECT_NE(html.find("action=\"" + sim_.Url("basket", "/rms/mall/basket/vc") + "\""), std::string::npos);

    // Hidden names are percent-encoded EUC-JP.
    const std::string marker = "name=\"shop_name\" value=\"";
    const std::size_t at = html.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string encoded =
        html.substr(at + marker.size(), html.find('"', at + marker.size()) - at - marker.size());
    EXPECT_EQ(marketsim::EucJpToUtf8(marketsim::PercentDecode(encoded)), "シミュレータ商店");

    const auto generated = Get("item", "/sim-shop/generated/?forms=3&options=4");
    ASSERT_TRUE(generated);
    const std::string big = Utf8(generated);
    std::size_t forms = 0;
    for (std::size_t p = big.find("/rms/mall/basket/vc"); p != std::string::npos;
         p = big.find("/rms/mall/basket/vc", p + 1)) {
        ++forms;
    }
    EXPECT_EQ(forms, 3u);
    EXPECT_NE(big.find("name=\"item_id\" value=\"20000003\""), std::string::npos);
    EXPECT_NE(big.find("<select name=\"opt3\">"), std::string::npos);
    EXPECT_NE(big.find("type=\"radio\" name=\"opt4\""), std::string::npos);
    EXPECT_EQ(big.find("name=\"opt5\""), std::string::npos);
}

// Walks basket form -> basket -> login -> (delivery ->) confirmation -> commit like a browser
// without cookies, following the session id the redirects carry.
TEST_F(MarketSimTest, OrderStepsCommitOncePerBasket) {
    struct Case {
        const char* name;
        bool quick;
        int payment;  // 1-based, 0 on the quick path
        int delivery;
    };
    const Case cases[] = {{"normal path", false, 2, 3}, {"quick-order path", true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "青" in EUC-JP, as a browser posts it from the EUC-JP page.
        const auto basketForm = Post("basket", "/rms/mall/basket/vc",
                                     "shopurl=sim-shop&item_id=10000001&size=M&color=%C0%C4&units=3");
        const std::string cart = Follow(basketForm, "basket");
        const auto basket = Get("basket", cart);
        ASSERT_NE(Utf8(basket).find("order_quick_button.gif"), std::string::npos);
        const std::string sid = marketsim::ParseUrlEncoded(cart.substr(cart.find('?') + 1))["sid"];
        ASSERT_FALSE(sid.empty());
        EXPECT_NE(Utf8(basket).find("action=\"" + sim_.Url("basket", "/rms/mall/basket/order")),
                  std::string::npos);

        const std::string button = c.quick ? "quick_order" : "normal_order";
        const std::string login = Follow(
            Post("basket", "/rms/mall/basket/order", "sid=" + sid + "&" + button + ".x=1&" + button + ".y=1"),
            "login");
        ASSERT_NE(Utf8(Get("login", login)).find("name=\"u\""), std::string::npos);
        const auto refused = Post("login", "/login", "sid=" + sid + "&u=test-user&p=wrong");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200);
        EXPECT_NE(Utf8(refused).find("正しくありません"), std::string::npos);
        std::string next =
            Follow(Post("login", "/login", "sid=" + sid + "&u=test-user&p=test-pass"), "basket");

        if (!c.quick) {
            EXPECT_EQ(next.rfind("/rms/mall/basket/delivery", 0), 0u) << next;
            EXPECT_NE(Utf8(Get("basket", next)).find("DlvPaymentFork"), std::string::npos);
            next = Follow(Post("basket", "/rms/mall/basket/DlvPaymentFork",
                               "sid=" + sid + "&payment=cod&delivery=night"),
                          "basket");
        }
        EXPECT_EQ(next.rfind("/rms/mall/basket/confirm", 0), 0u) << next;
        EXPECT_NE(Utf8(Get("basket", next)).find("name=\"commit_order\""), std::string::npos);
        const std::string complete =
            Follow(Post("basket", "/rms/mall/basket/commit",
                        "sid=" + sid + "&newscheck=1&commit_order.x=1&commit_order.y=1"),
                   "basket");
        EXPECT_NE(Utf8(Get("basket", complete)).find("ありがとうございました"), std::string::npos);
        // A second commit of the same session finds the basket empty.
        const auto again = Post("basket", "/rms/mall/basket/commit", "sid=" + sid + "&commit_order.x=1");
        EXPECT_NE(Utf8(again).find("error.gif"), std::string::npos);

        const auto commits = sim_.Commits();
        ASSERT_FALSE(commits.empty());
        const JsonValue& commit = commits.back();
        EXPECT_EQ(commit.TextOf("session"), sid);
        EXPECT_EQ(commit.TextOf("item_id"), "10000001");
        EXPECT_EQ(commit.TextOf("units"), "3");
        EXPECT_EQ(commit.TextOf("store"), "market");
        ASSERT_NE(commit.Find("options"), nullptr);
        EXPECT_EQ(commit.Find("options")->TextOf("color"), "青");
        EXPECT_EQ(commit.Find("options")->TextOf("size"), "M");
        EXPECT_EQ(commit.IntOf("payment"), c.payment);
        EXPECT_EQ(commit.IntOf("delivery"), c.delivery);
        ASSERT_NE(commit.Find("checked"), nullptr);
        ASSERT_EQ(commit.Find("checked")->items.size(), 1u);
        EXPECT_EQ(commit.Find("checked")->items[0].text, "newscheck");
    }
    EXPECT_EQ(sim_.Commits().size(), 2u);
}

// The book store shows its login form on its own order pages (https BooksStepHost); the form posts
// to the login host, which sends the browser back to the store's pages.
TEST_F(MarketSimTest, BookStoreLogsInOnItsOwnPageThroughTheLoginHost) {
    const std::string cart =
        Follow(Post("books-step", "/rms/mall/basket/vc", "item_id=11111111&units=2"), "books-step");
    const std::string sid = marketsim::ParseUrlEncoded(cart.substr(cart.find('?') + 1))["sid"];
    ASSERT_FALSE(sid.empty());
    const std::string login = Follow(
        Post("books-step", "/rms/mall/basket/order", "sid=" + sid + "&normal_order.x=1"), "books-step");
    EXPECT_EQ(login, "/rms/mall/basket/login?sid=" + sid);
    const std::string page = Utf8(Get("books-step", login));
    EXPECT_NE(page.find("action=\"" + sim_.Url("login", "/login") + "\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"p\""), std::string::npos);

    // A refused account goes back to the store's page, which says why.
    const std::string again =
        Follow(Post("login", "/login", "sid=" + sid + "&u=test-user&p=wrong"), "books-step");
    EXPECT_EQ(again, "/rms/mall/basket/login?sid=" + sid + "&retry=1");
    EXPECT_NE(Utf8(Get("books-step", again)).find("正しくありません"), std::string::npos);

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
    const auto trusted = ClientOf(sim_, Port::Https)->Get("/login", {{"Host", sim_.Host("login")}});
    ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
    EXPECT_EQ(trusted->status, 200);

    const auto untrusted =
        ClientOf(sim_, Port::Https, nullptr)->Get("/login", {{"Host", sim_.Host("login")}});
    EXPECT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error(), httplib::Error::SSLServerVerification);

    X509* certificate = SimCertificate();
    ASSERT_NE(certificate, nullptr);
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    X509_free(certificate);
    ASSERT_GT(length, 0);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    ASSERT_EQ(EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_sha256(), nullptr),
              1);
    OPENSSL_free(der);
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int base64Length = EVP_EncodeBlock(base64, digest, static_cast<int>(digestLength));

    std::ifstream pinFile(KIBORO_SIM_SPKI_FILE);
    std::string pin;
    ASSERT_TRUE(std::getline(pinFile, pin));
    EXPECT_EQ(pin,
              std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(base64Length)));
}

TEST_F(MarketSimTest, LogsOneLinePerRequestWithoutThePassword) {
    const auto before = UnixMicroseconds();
    Post("login", "/login?from=test", "sid=none&u=someone&p=secret%20word");
    const auto after = UnixMicroseconds();

    const auto lines = sim_.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    const JsonValue& line = lines[0];
    ASSERT_EQ(line.kind, JsonValue::Kind::Object);
    EXPECT_GE(line.IntOf("t_us"), before);
    EXPECT_LE(line.IntOf("t_us"), after);
    EXPECT_EQ(line.TextOf("method"), "POST");
    EXPECT_EQ(line.TextOf("host"), sim_.Host("login"));
    EXPECT_EQ(line.TextOf("path"), "/login");
    EXPECT_EQ(line.TextOf("page"), "login-post");
    EXPECT_EQ(line.TextOf("session"), "none");
    ASSERT_NE(line.Find("query"), nullptr);
    EXPECT_EQ(line.Find("query")->TextOf("from"), "test");
    ASSERT_NE(line.Find("form"), nullptr);
    EXPECT_EQ(line.Find("form")->TextOf("u"), "someone");
    EXPECT_EQ(line.Find("form")->TextOf("p"), "***");

    std::ifstream raw(sim_.LogPath());
    const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// Each request names the connection it came on: the requests of a keep-alive connection share its
// number and accept time; each new connection, on either port, gets the next number.
TEST_F(MarketSimTest, LogsTheConnectionOfEachRequest) {
    std::unique_ptr<httplib::Client> clients[] = {ClientOf(sim_, Port::Http), ClientOf(sim_, Port::Http),
                                                  ClientOf(sim_, Port::Https)};
    for (auto& client : clients) client->set_keep_alive(true);
    struct Case {
        const char* path;
        int client;
        const char* site;
        std::int64_t connection;
    };
    const Case cases[] = {
        {"/img/first.gif", 0, "item", 1},        {"/img/kept.gif", 0, "item", 1},
        {"/img/other-client.gif", 1, "item", 2}, {"/img/tls-first.gif", 2, "basket", 3},
        {"/img/tls-kept.gif", 2, "basket", 3},
    };
    const std::int64_t before = UnixMicroseconds();
    for (const auto& c : cases) {
        const auto result = clients[c.client]->Get(c.path, {{"Host", sim_.Host(c.site)}});
        ASSERT_TRUE(result) << c.path;
    }

    std::map<std::int64_t, std::int64_t> openedOf;  // connection number -> accept time
    std::int64_t lastOpened = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const JsonValue line = RequestLine(sim_, c.path);
        ASSERT_EQ(line.kind, JsonValue::Kind::Object);
        EXPECT_EQ(line.IntOf("connection"), c.connection);
        const std::int64_t opened = line.IntOf("connection_t_us");
        // The connections were opened one after the other, each before its requests arrived.
        EXPECT_GE(opened, lastOpened);
        EXPECT_LE(opened, line.IntOf("t_us"));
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
    MarketSim::Config config;
    config.latencyMs = kLatencyMs;
    config.connectCostMs = kConnectCostMs;
    MarketSim sim(config);
    ASSERT_EQ(sim.Start(), "");

    for (const Port port : {Port::Http, Port::Https}) {
        const std::string scheme = port == Port::Http ? "http" : "https";
        SCOPED_TRACE(scheme);
        const auto client = ClientOf(sim, port);
        client->set_keep_alive(true);
        JsonValue first;
        for (const char* name : {"new", "kept"}) {
            SCOPED_TRACE(name);
            const std::string path = "/img/" + scheme + "-" + name + ".gif";
            const std::int64_t sent = UnixMicroseconds();
            const auto result =
                client->Get(path, {{"Host", sim.Host(port == Port::Http ? "item" : "basket")}});
            const std::int64_t received = UnixMicroseconds();
            ASSERT_TRUE(result);
            const JsonValue line = RequestLine(sim, path);
            ASSERT_EQ(line.kind, JsonValue::Kind::Object);
            const std::int64_t arrival = line.IntOf("t_us");
            EXPECT_GE(arrival, sent + kLatencyUs);
            EXPECT_GE(received, arrival + kLatencyUs);
            if (first.kind == JsonValue::Kind::Null) {
                EXPECT_GE(line.IntOf("connection_t_us"), sent);
                EXPECT_GE(arrival, line.IntOf("connection_t_us") + kConnectCostMs * 1000 + kLatencyUs);
                first = line;
            } else {
                EXPECT_EQ(line.IntOf("connection"), first.IntOf("connection"));
                EXPECT_EQ(line.IntOf("connection_t_us"), first.IntOf("connection_t_us"));
            }
        }
    }
}

TEST_F(MarketSimTest, EndpointsFilePointsAtTheServer) {
    std::ifstream in(sim_.EndpointsPath(), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string port = std::to_string(sim_.Port());
    const std::string tlsPort = std::to_string(sim_.HttpsPort());
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[Endpoints]\r");
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        const std::size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos);
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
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
        {"TimeServer", "127.0.0.1:" + std::to_string(sim_.TimePort())},
    };
    EXPECT_EQ(values, expected);
}

TEST_F(MarketSimTest, TimeServerAnswersWithItsClockOffset) {
    for (const double offset : {2.5, -3600.25, 0.0}) {
        SCOPED_TRACE(offset);
        sim_.SetClockOffset(offset);
        const Result<net::ClockMeasurement> measured =
            net::MeasureClock("127.0.0.1:" + std::to_string(sim_.TimePort()));
        ASSERT_TRUE(measured) << measured.error().reason;
        EXPECT_NEAR(measured->offset, offset, 0.010);
    }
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
        ASSERT_EQ(sim_.SetScenarios(c.scenarios), "");
        const std::string page = Utf8(Get(c.site, c.path));
        if (*c.present) {
            EXPECT_NE(page.find(c.present), std::string::npos) << page;
        }
        if (*c.absent) {
            EXPECT_EQ(page.find(c.absent), std::string::npos) << page;
        }
    }

    // A count limits an entry to that many requests.
    ASSERT_EQ(sim_.SetScenarios("error-item:1"), "");
    // The browser's own requests do not use it up.
    EXPECT_EQ(Get("item", "/favicon.ico")->status, 404);
    EXPECT_NE(Utf8(Get("item", "/sim-shop/option-item/")).find("error.gif"), std::string::npos);
    EXPECT_EQ(Utf8(Get("item", "/sim-shop/option-item/")).find("error.gif"), std::string::npos);

    // The control host switches scenarios for a process the test did not start itself.
    const auto set = Post("control", "/scenario", "set=loop-item");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    const auto loop = Get("item", "/sim-shop/option-item/");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    EXPECT_EQ(loop->get_header_value("Location"), sim_.Url("item", "/sim-shop/option-item/?loop=1"));
    const auto bad = Post("control", "/scenario", "set=error-nowhere");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST(MarketSimScenarios, ListSyntax) {
    struct Case {
        const char* name;
        const char* list;
        bool accepted;
        const char* described;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"none", "none", true, ""},
        {"fault and step", "error-delivery", true, "error-delivery"},
        {"count", "lack-delivery:1", true, "lack-delivery:1"},
        {"global delay", "slow=250", true, "slow=250"},
        {"step delay with count and spaces", " slow-item=10:2 , no-quick", true, "slow-item=10:2,no-quick"},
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
        ASSERT_EQ(scenarios.Set("fake-login"), "");
        const std::string error = scenarios.Set(c.list);
        EXPECT_EQ(error.empty(), c.accepted) << error;
        // A refused list leaves the previous one in force.
        EXPECT_EQ(scenarios.Describe(), c.accepted ? c.described : "fake-login");
    }
}

TEST_F(MarketSimTest, HeldResponsesEndWhenReleased) {
    ASSERT_EQ(sim_.SetScenarios("noanswer-basket,hang-login"), "");
    std::string hungBody;
    std::thread waiting([&] {
        const auto other = ClientOf(sim_, Port::Https);
        if (const auto result = other->Get("/login", {{"Host", sim_.Host("login")}})) hungBody = result->body;
    });
    std::thread silent([&] {
        const auto other = ClientOf(sim_, Port::Https);
        other->Get("/rms/mall/basket/cart", {{"Host", sim_.Host("basket")}});
    });
    ASSERT_TRUE(sim_.WaitForHeld(2));
    // Both requests are already in the log while they are held.
    EXPECT_EQ(sim_.Requests("login").size(), 1u);
    EXPECT_EQ(sim_.Requests("basket").size(), 1u);
    // Other requests are still served meanwhile.
    EXPECT_EQ(Get("item", "/kiboro/version.txt")->status, 200);
    sim_.ReleaseHeld();
    waiting.join();
    silent.join();
    // The hung page was cut off: its end never arrived.
    EXPECT_EQ(hungBody.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace kiboro::test
