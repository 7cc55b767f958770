// kiboro-marketsim: the local marketplace simulator.
//
// HTTP/1.1 on two ports of 127.0.0.1: PORT, plain http, and TLSPORT, https with the built-in test
// certificate (SimCertificate.h); the Host header picks the site. Each host is served under the
// scheme the marketplace uses for it, on that scheme's port: item, books, affiliate and control over
// http, the order steps (basket, books-step, reserve), ask, login, fake-login, login.account and
// cart.step over https; a host asked for on the other port gets a plain 404. Pages are EUC-JP
// ("Content-Type: text/html; charset=EUC-JP" and the same meta tag) but the login and basket
// applications' (UTF-8); an unknown path on a known host gets the error page, an unknown host a
// plain 404.
//
// Hosts and routes, by the room that serves them (each room's file lists its pages and routes):
//   ItemHostRoom.cpp      item.localhost (ItemHost): the classic item pages, the version file and
//                         the home and download pages; books.localhost (BooksHost): the book pages;
//                         affiliate.localhost: the affiliate redirect; ask.localhost (AskStepHost):
//                         the inquiry page
//   AppItemRoom.cpp       today's item pages on item.localhost (/sim-shop/app-…/), drawn by script
//   StepHostRoom.cpp      basket.localhost (OrderStepHost), books-step.localhost (BooksStepHost),
//                         reserve.localhost (ReserveStepHost): the classic order steps
//   LoginHostRoom.cpp     login.localhost (LoginHost): the classic login; fake-login.localhost: its
//                         look-alike and the look-alike of today's sign-in
//   AccountLoginRoom.cpp  login.account.localhost (AccountLoginHost): today's step-by-step login
//   CartAppRoom.cpp       cart.step.localhost (CartStepHost): today's basket application
//   here                  control.localhost: POST /scenario (body: the scenario list, or form field
//                         "set") replaces the scenarios; GET /scenario: the active ones; POST
//                         /release: ends held responses. Not written to the log.
//   Any path ending in ".gif" on any host: a 1x1 GIF; /favicon.ico: 404.
// What the rooms share (the request, the classic sessions, the answers the scenarios shape, the
// log) is in SimHouse.h.
//
// Time server (TimeServer=127.0.0.1:TIMEPORT, a free UDP port): answers each SNTP client request
// as a stratum 1 server whose clock is --clock-offset seconds ahead of this machine's (default 0;
// SetClockOffset while it runs), receive and transmit times read when the request arrived and when
// the answer leaves. Not written to the log.
//
// Sessions: cookie sim_session on each step host; the session id also travels as "sid" in the
// redirects, the step pages' addresses and a hidden field of each step form, because cookies do not
// cross hosts. The request's form field sid wins over its query sid, which wins over the cookie.
// Today's pages keep theirs in cookies alone: sim_cart on cart.step (the basket and the signed-in
// member; logged as the session), sim_account on login.account (the member it remembers).
//
// Network (--latency MS, --connect-cost MS; both 0 by default): a request is handled, and its
// arrival taken, MS after its headers were read, and its answer leaves MS after it is ready, so a
// round trip costs twice the latency; a new connection is served only connect-cost after its accept
// (standing for DNS, TCP and TLS; on the https port the real handshake comes after that wait).
//
// Request log (--log): one JSON object per line, per request:
//   {"t_us":<UNIX microseconds when the request arrived: one latency after its headers were read>,
//    "connection":<the request's connection: 1 for the first accepted on either port, and on>,
//    "connection_t_us":<UNIX microseconds when that connection was accepted>,"method":"POST",
//    "host":"basket.localhost:TLSPORT","path":"/rms/mall/basket/vc","query":{...},"form":{...},
//    "session":"<id or empty>","page":"<step of the page answered, or a route name>"}
// The requests of one keep-alive connection share "connection" and "connection_t_us".
// Query and form values are decoded, as UTF-8 (EUC-JP and UTF-8 input converted; other bytes as
// %XX); a JSON body's members are the form (numbers as written, arrays and objects as JSON); the
// fields "p" and "password" are logged as "***". "page" is one of item, affiliate, basket, login,
// delivery, confirm, complete, app-item, cart, order-confirmation, cart-add, order-confirm,
// account-authorize, account-upgrade, account-login (the steps the scenarios act on) or basket-form,
// basket-order, login-post, delivery-post, commit, fake-login, inquiry, version, image,
// cart-callback, cart-add-preflight, other.
// Each committed order adds one more line:
//   {"t_us":...,"event":"commit","order":N,"session":"...","host":"<step host>","store":"market"|
//    "books"|"reserve","item_id":"...","units":"...","options":{...},"quick":true|false,
//    "payment":<1-based position, 0 on the quick path>,"delivery":<same>,"checked":[check boxes
//    that arrived still checked]}
// and each order of the basket application (POST /api/order/confirm, also when its answer is held):
//   {"t_us":...,"event":"commit","order":N,"order_number":"400001-...","session":"...",
//    "host":"cart.step.localhost:TLSPORT","store":"cart","item_ids":["10000101",...],
//    "variant_ids":["sim-ts-red-M",...],"quantities":["2",...] (one entry per basket line, in the
//    basket's order),"checked":[the mail-magazine keys the call named]}
// Each call of the basket application's add adds one more line, made or refused:
//   {"t_us":...,"event":"cart-add","session":"...","item_id":"...","variant_id":"...",
//    "quantity":"...","result_code":"0"|"E-..."}
//
// Scenarios (--scenario LIST, or POST control.localhost/scenario), comma-separated entries:
//   error-<step>       the marketplace's error page instead of the step's page
//   lack-<step>        the page without what its step looks for: item/books pages without the order
//                      form, basket without both buttons, login without the field "p", delivery
//                      without the payment radios, confirm without the commit button, complete
//                      without "ありがとうございました"; an app item's buy box without its add button,
//                      the basket application without its login link, the login application
//                      without its password field
//   hang-<step>        sends the first half of the page and holds the rest (never completes)
//   noanswer-<step>    sends nothing at all (a step that never answers)
//   loop-<step>        302 to itself with a changing query, for ever
//   block-<step>       403 with the busy page titled "アクセスが集中しております" (the same page as
//                      error- answers a JSON call with), as a marketplace that turns a browser away
//   deny-<step>        status 200 with the content network's 43-byte page (text/html, not the step's
//                      page nor JSON)
//   slow-<step>=MS, slow=MS   answers after MS milliseconds (one step's page, or every step page;
//                      form posts, redirects and images are never delayed)
//   login-elsewhere    the real login page's form posts to
//                      https://fake-login.localhost:TLSPORT/capture?next=https://login.localhost:TLSPORT/login
//   fake-login         the basket sends the browser to the look-alike login page on fake-login.localhost
//   alt-fields         delivery and confirm pages with the other field names (StepHostRoom.cpp)
//   no-quick           the basket page without the quick-order button
//   remember-login     login pages come with the account's user ID and password in the fields'
//                      value attributes, as on a site that remembers the login
//   busy-clicks        the basket's and the confirmation's buttons hold the page's script for 6.5 s
//                      when clicked, as a heavy page on a loaded machine does
//   show-password      login pages show the account's password as text and carry it in a link's
//                      address (percent-encoded UTF-8), as a page that copies it into its markup
//   presale-open-button  the presale page's add button takes presses before the start (the add
//                      endpoint still refuses them)
//   login-trusted-only the login application's fields and controls ignore events scripts made
//   login-code         the login asks for a code after the right password (AccountLoginRoom.cpp)
//   The basket application's checkout, taken by each load of its page whose basket has items:
//   cart-trusted-only  its controls ignore events scripts made
//   final-label=TEXT   the final button (and its closed dialog's twin) reads TEXT, e.g.
//                      final-label=ご注文を確定する (no comma; UTF-8)
//   no-final-button    the confirmation without the final button
//   complete-unknown   the completion route reads "受付が完了しました", not "ご注文ありがとうございます"
//   reauth-confirm     (a member's load) 購入手続き goes first to the password-only login, which
//                      returns to /order-confirmation
//   sold-out           the basket application's add refuses an add it would make with E-SOLDOUT, as
//                      when others bought the last ones at the same second (pages still show stock)
//   fake-account-login the basket application's login link leads to the look-alike sign-in on
//                      fake-login.localhost (/sso/authorize, the same query)
//   steps: item (item and book pages), affiliate, basket, login, delivery, confirm, complete, and of
//   today's pages app-item, cart, order-confirmation, account-authorize, account-upgrade (pages: every
//   fault; cart and order-confirmation are the basket application's loads at those routes, not its
//   history navigations) and the JSON calls cart-add, order-confirm, account-login, on which error
//   answers 503 with "アクセスが集中しております" without making the call, block and deny answer as
//   above without making it, noanswer makes it and never answers (noanswer-order-confirm: the order
//   is made and logged, its answer never comes), slow delays it (slow=MS too) and the other faults
//   do nothing.
//   ":N" after an entry limits it to the next N requests it applies to ("lack-delivery:1" = once);
//   "none" switches everything off. Held responses end when released or when the server stops.

#include "MarketSimServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "AccountLoginRoom.h"
#include "AppItemRoom.h"
#include "CartAppRoom.h"
#include "ItemHostRoom.h"
#include "LoginHostRoom.h"
#include "SimCertificate.h"
#include "SimHouse.h"
#include "SimJson.h"
#include "StepHostRoom.h"

namespace kiboro::marketsim {
namespace {

// The server gives each connection a worker for as long as it stays open (waiting out the connect
// cost included), and a browser keeps up to six open per host: enough workers that neither those
// nor held responses ("hang-", "noanswer-") make a new request wait, which would skew its arrival
// time.
constexpr std::size_t kWorkerThreads = 128;
constexpr time_t kKeepAliveSeconds = 5;
constexpr std::size_t kKeepAliveRequests = 100;

const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    43);

// Set when a request arrives (its headers read and the latency waited out, before its body is
// read), read by the handler that the same worker thread runs next: the arrival time in the log.
thread_local std::int64_t tArrivalUs = 0;

// The connection that the worker thread serves, for the handlers that run on it.
thread_local Connection tConnection;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The members of a JSON object body as fields: texts as they are, numbers as written, other values
// as their JSON; nothing for a body that is no JSON object.
FormFields JsonFields(std::string_view body) {
    FormFields fields;
    const std::optional<JsonValue> parsed = ParseJson(body);
    if (!parsed || parsed->kind != JsonValue::Kind::Object) return fields;
    for (const auto& [name, value] : parsed->members) {
        const bool plain = value.kind == JsonValue::Kind::String || value.kind == JsonValue::Kind::Number;
        fields.emplace(name, plain ? value.text : WriteJson(value));
    }
    return fields;
}

// The server library serves each accepted connection, for as long as it stays open, in one task of
// this queue, enqueued right after the accept: the task takes the accept time, holds the
// connection back by the connect cost and tells the handlers on its worker which connection they
// serve.
class ConnectionQueue final : public httplib::TaskQueue {
  public:
    // wait: returns at the deadline, or at once when the server is stopping.
    using Wait = std::function<void(std::chrono::steady_clock::time_point deadline)>;

    ConnectionQueue(std::atomic<std::int64_t>& accepted, std::chrono::milliseconds connectCost, Wait wait)
        : Accepted_(accepted), ConnectCost_(connectCost), Wait_(std::move(wait)), Workers_(kWorkerThreads) {}

    void enqueue(std::function<void()> serve) override {
        const Connection connection{++Accepted_, NowUs()};
        const auto usable = std::chrono::steady_clock::now() + ConnectCost_;
        Workers_.enqueue([this, connection, usable, serve = std::move(serve)] {
            Wait_(usable);
            tConnection = connection;
            // Also when stopping: serving is what closes the socket.
            serve();
            tConnection = {};
        });
    }

    void shutdown() override { Workers_.shutdown(); }

  private:
    std::atomic<std::int64_t>& Accepted_;
    const std::chrono::milliseconds ConnectCost_;
    const Wait Wait_;
    httplib::ThreadPool Workers_;  // last: its threads use the members above
};

}  // namespace

class MarketSimServer::Impl {
  public:
    explicit Impl(MarketSimOptions options) : House_(std::move(options)) {}

    std::string Start() {
        // The server library cannot listen again once stopped: one Start per object.
        if (Started_) return "already started";
        Started_ = true;
        const MarketSimOptions& options = House_.Options();
        if (auto error = House_.ScenarioSwitches().Set(options.scenarios); !error.empty()) return error;
        if (auto error = House_.OpenLog(); !error.empty()) return error;
        if (auto error = MakeTlsServer(); !error.empty()) return error;
        Http_.server = &HttpServer_;
        Https_.server = TlsServer_.get();
        const int httpPort = Listen(Http_, "http", options.port);
        if (httpPort <= 0) return "cannot listen on 127.0.0.1:" + std::to_string(options.port);
        const int httpsPort = Listen(Https_, "https", options.httpsPort);
        if (httpsPort <= 0) return "cannot listen on 127.0.0.1:" + std::to_string(options.httpsPort);
        House_.SetHosts(SimHosts(httpPort, httpsPort));
        House_.TimeServer().SetClockOffset(options.clockOffset);
        if (auto error = House_.TimeServer().Start(); !error.empty()) return error;
        Serve(Http_);
        Serve(Https_);
        return {};
    }

    void Stop() {
        House_.BeginStopping();
        for (Listener* listener : {&Http_, &Https_}) {
            if (listener->thread.joinable()) {
                listener->server->stop();
                listener->thread.join();
            }
        }
        House_.TimeServer().Stop();
    }

    SimHouse& House() { return House_; }

    std::string EndpointsIni() const {
        const SimHosts& hosts = House_.Hosts();
        const auto line = [](std::string_view key, const std::string& value) {
            return std::string(key) + "=" + value + "\r\n";
        };
        // The book store's hosts, the login hosts and the basket application are given with their
        // schemes, which the book order's rule and the login checks name; the others are found by
        // their hosts alone.
        return "[Endpoints]\r\n" + line("ItemHost", hosts.Host("item")) +
               line("BooksHost", hosts.Origin("books")) + line("LoginHost", hosts.Origin("login")) +
               line("OrderStepHost", hosts.Host("basket")) +
               line("BooksStepHost", hosts.Origin("books-step")) + line("AskStepHost", hosts.Host("ask")) +
               line("ReserveStepHost", hosts.Host("reserve")) +
               line("CartStepHost", hosts.Origin("cart.step")) +
               line("AccountLoginHost", hosts.Origin("login.account")) +
               line("MarketDomain", ".localhost:" + std::to_string(hosts.HttpPort())) +
               line("AffiliateRedirectUrl", hosts.Origin("affiliate") + "/?url=") +
               line("HomePageUrl", hosts.Origin("item") + "/kiboro/") +
               line("VersionFileUrl", hosts.Origin("item") + "/kiboro/version.txt") +
               line("DownloadPageUrl", hosts.Origin("item") + "/kiboro/download.html") +
               line("TimeServer", "127.0.0.1:" + std::to_string(House_.TimeServer().Port()));
    }

  private:
    struct Listener {
        httplib::Server* server = nullptr;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // The https port's server, with the built-in test certificate.
    std::string MakeTlsServer() {
        const auto readPem = [](const char* pem, auto read) {
            BIO* bio = BIO_new_mem_buf(pem, -1);
            auto* value = bio ? read(bio, nullptr, nullptr, nullptr) : nullptr;
            BIO_free(bio);
            return value;
        };
        X509* certificate = readPem(kCertificatePem, PEM_read_bio_X509);
        EVP_PKEY* key = readPem(kPrivateKeyPem, PEM_read_bio_PrivateKey);
        if (certificate && key) TlsServer_ = std::make_unique<httplib::SSLServer>(certificate, key);
        // The server's TLS context holds its own references.
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!TlsServer_ || !TlsServer_->is_valid()) return "cannot set up the https port's certificate";
        return {};
    }

    // Binds 127.0.0.1:port (0: a free one) and routes every request to Handle; the bound port, or
    // -1 when it cannot listen.
    int Listen(Listener& listener, const std::string& scheme, int port) {
        httplib::Server& server = *listener.server;
        server.new_task_queue = [this] {
            return new ConnectionQueue(AcceptedConnections_, House_.Options().connectCost,
                                       [this](auto deadline) { House_.WaitStopping(deadline); });
        };
        // Idle connections stay open as long as on common web servers (5 s, 100 requests), so a
        // connection a browser opened ahead of time is still there a few seconds later.
        server.set_keep_alive_timeout(kKeepAliveSeconds);
        server.set_keep_alive_max_count(kKeepAliveRequests);
        // The server library writes an answer in pieces (over https, one TLS record each); without
        // this the last piece waits for the browser's delayed acknowledgement, some 40 ms a page.
        server.set_tcp_nodelay(true);
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            House_.WaitStopping(House_.Options().latency);
            tArrivalUs = NowUs();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Called once the answer is ready, before any of it is written.
        server.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) {
            House_.WaitStopping(House_.Options().latency);
        });
        const auto handler = [this, scheme](const httplib::Request& req, httplib::Response& res) {
            Handle(scheme, req, res);
        };
        server.Get(".*", handler);
        server.Post(".*", handler);
        // A browser asks before it sends a page's JSON to another origin.
        server.Options(".*", handler);
        if (port == 0) return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", port) ? port : -1;
    }

    void Serve(Listener& listener) {
        listener.thread = std::thread([&listener] {
            listener.server->listen_after_bind();
            listener.done = true;
        });
        // stop() only acts on a running server: wait until the accept loop has begun (or failed).
        while (!listener.server->is_running() && !listener.done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void Handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res) {
        RequestContext ctx;
        ctx.arrivalUs = tArrivalUs != 0 ? tArrivalUs : NowUs();
        tArrivalUs = 0;
        ctx.connection = tConnection;
        ctx.scheme = scheme;
        ctx.method = req.method;
        ctx.hostHeader = Lower(req.get_header_value("Host"));
        ctx.path = req.path;
        const std::size_t question = req.target.find('?');
        if (question != std::string::npos)
            ctx.query = ParseUrlEncoded(std::string_view(req.target).substr(question + 1));
        const std::string contentType = req.get_header_value("Content-Type");
        if (req.method == "POST" &&
            contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            ctx.form = ParseUrlEncoded(req.body);
        } else if (req.method == "POST" && contentType.find("application/json") != std::string::npos) {
            ctx.form = JsonFields(req.body);
            ctx.formIsUtf8 = true;
        }
        std::string host = ctx.hostHeader.substr(0, ctx.hostHeader.find(':'));
        if (EndsWith(host, ".localhost"))
            ctx.site = host.substr(0, host.size() - std::string_view(".localhost").size());

        ctx.sessionId = Field(ctx.form, "sid");
        if (ctx.sessionId.empty()) ctx.sessionId = Field(ctx.query, "sid");
        if (ctx.sessionId.empty())
            ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kSessionCookie);

        if (SimHosts::Scheme(ctx.site) != ctx.scheme) {
            // As on the marketplace, a host answers under its own scheme only.
            res.status = 404;
            res.set_content(ctx.hostHeader + " is not served over " + ctx.scheme + "\n", kTextType);
        } else if (ctx.method == "OPTIONS" && ctx.site != "cart.step") {
            // Only the basket application is called across origins.
            res.status = 405;
        } else if (ctx.site == "control") {
            HandleControl(req, res);
            return;
        } else if (EndsWith(ctx.path, ".gif")) {
            ctx.page = "image";
            res.set_content(kGif, "image/gif");
        } else if (ctx.path == "/favicon.ico") {
            // Browsers ask every host for it; it must not use up a scenario meant for a page.
            res.status = 404;
        } else if (ctx.site == "item") {
            Items_.ServeItemHost(ctx, res);
        } else if (ctx.site == "books") {
            Items_.ServeBooksHost(ctx, res);
        } else if (ctx.site == "basket" || ctx.site == "books-step" || ctx.site == "reserve") {
            Steps_.Serve(ctx, res);
        } else if (ctx.site == "login") {
            Login_.ServeLoginHost(ctx, res);
        } else if (ctx.site == "fake-login") {
            Login_.ServeFakeLoginHost(ctx, res);
        } else if (ctx.site == "login.account") {
            AccountLogin_.Serve(ctx, req, res);
        } else if (ctx.site == "cart.step") {
            Cart_.Serve(ctx, req, res);
        } else if (ctx.site == "ask") {
            Items_.ServeAskHost(ctx, res);
        } else if (ctx.site == "affiliate") {
            Items_.ServeAffiliateHost(ctx, res);
        } else {
            res.status = 404;
            res.set_content("unknown host\n", kTextType);
        }
        if (!ctx.logged) House_.Log(ctx);
    }

    void HandleControl(const httplib::Request& req, httplib::Response& res) {
        Scenarios& scenarios = House_.ScenarioSwitches();
        if (req.path == "/scenario" && req.method == "POST") {
            const bool isForm =
                req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") !=
                std::string::npos;
            const std::string list = isForm ? Field(ParseUrlEncoded(req.body), "set") : req.body;
            if (auto error = scenarios.Set(list); !error.empty()) {
                res.status = 400;
                res.set_content(error + "\n", kTextType);
                return;
            }
            res.set_content(scenarios.Describe() + "\n", kTextType);
        } else if (req.path == "/scenario") {
            res.set_content(scenarios.Describe() + "\n", kTextType);
        } else if (req.path == "/release" && req.method == "POST") {
            House_.ReleaseHeld();
            res.set_content("released\n", kTextType);
        } else {
            res.status = 404;
            res.set_content("control: POST /scenario, GET /scenario, POST /release\n", kTextType);
        }
    }

    SimHouse House_;
    // Each room after those it hands requests to.
    AppItemRoom AppItems_{House_};
    AccountLoginRoom AccountLogin_{House_};
    ItemHostRoom Items_{House_, AppItems_};
    LoginHostRoom Login_{House_, AccountLogin_};
    StepHostRoom Steps_{House_, Login_};
    CartAppRoom Cart_{House_, AccountLogin_, AppItems_};

    httplib::Server HttpServer_;
    std::unique_ptr<httplib::SSLServer> TlsServer_;
    Listener Http_;
    Listener Https_;
    bool Started_ = false;
    std::atomic<std::int64_t> AcceptedConnections_{0};
};

MarketSimServer::MarketSimServer(MarketSimOptions options)
    : Impl_(std::make_unique<Impl>(std::move(options))) {}

MarketSimServer::~MarketSimServer() { Stop(); }

std::string MarketSimServer::Start() { return Impl_->Start(); }

void MarketSimServer::Stop() { Impl_->Stop(); }

int MarketSimServer::Port() const { return Impl_->House().Hosts().HttpPort(); }

int MarketSimServer::HttpsPort() const { return Impl_->House().Hosts().HttpsPort(); }

int MarketSimServer::TimePort() const { return Impl_->House().TimeServer().Port(); }

std::string MarketSimServer::Host(std::string_view site) const { return Impl_->House().Hosts().Host(site); }

std::string MarketSimServer::Origin(std::string_view site) const {
    return Impl_->House().Hosts().Origin(site);
}

std::string MarketSimServer::EndpointsIni() const { return Impl_->EndpointsIni(); }

std::string MarketSimServer::WriteEndpointsFile(const std::filesystem::path& path) const {
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        out << Impl_->EndpointsIni();
        out.close();
        if (!out) return "cannot write " + temporary.string();
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return "cannot replace " + path.string();
    }
    return {};
}

std::string MarketSimServer::SetScenarios(std::string_view list) {
    return Impl_->House().ScenarioSwitches().Set(list);
}

std::string MarketSimServer::ActiveScenarios() const { return Impl_->House().ScenarioSwitches().Describe(); }

void MarketSimServer::SetClockOffset(double seconds) { Impl_->House().TimeServer().SetClockOffset(seconds); }

void MarketSimServer::ReleaseHeld() { Impl_->House().ReleaseHeld(); }

bool MarketSimServer::WaitForHeld(int count, std::chrono::milliseconds timeout) {
    return Impl_->House().WaitForHeld(count, timeout);
}

}  // namespace kiboro::marketsim
