#pragma once
// What the simulator's rooms share. A room serves a group of hosts (ItemHostRoom, AppItemRoom,
// StepHostRoom, LoginHostRoom, AccountLoginRoom, CartAppRoom; each file lists what it serves), and
// MarketSimServer.cpp hands each request to the room of its Host header. Here: the request as the
// rooms see it, the classic order steps' sessions, the order count, the answers as the active
// scenarios shape them, held answers and the request log.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "MarketSimServer.h"
#include "SimEncoding.h"
#include "SimJson.h"
#include "SimPages.h"
#include "SimScenarios.h"
#include "SimTimeServer.h"

namespace kiboro::marketsim {

inline constexpr const char* kTextType = "text/plain; charset=UTF-8";
inline constexpr const char* kJsonType = "application/json; charset=UTF-8";
// The classic order steps: the session's cookie on each step host, and where the steps live there.
inline constexpr const char* kSessionCookie = "sim_session";
inline constexpr const char* kStepPath = "/rms/mall/basket/";

struct Connection {
    std::int64_t number = 0;    // counts the connections accepted on both ports, from 1
    std::int64_t openedUs = 0;  // UNIX microseconds of the accept
};

struct RequestContext {
    std::int64_t arrivalUs = 0;
    Connection connection;
    std::string scheme;  // of the port the request came in on: "http" or "https"
    std::string method;
    std::string hostHeader;  // as sent, with the port
    std::string site;        // the name under localhost: "item", "basket", ...
    std::string path;
    FormFields query;
    FormFields form;
    bool formIsUtf8 = false;  // the form came as JSON
    std::string sessionId;
    std::string page = "other";
    bool logged = false;
};

// A classic order's session: the step host's basket, filled by the step host and logged in by the
// login host.
struct Session {
    std::string stepSite;  // the step host that took the basket form: basket, books-step or reserve
    std::string stepHost;  // its host and port, as the request named it
    std::string store;     // market, books or reserve
    bool hasBasket = false;
    std::string itemId;
    std::string units;
    FormFields options;
    bool quick = false;
    bool loggedIn = false;
    bool deliveryChosen = false;
    int payment = 0;
    int delivery = 0;
};

std::int64_t NowUs();
bool EndsWith(std::string_view s, std::string_view suffix);
std::string NewSessionId();
std::string CookieValue(const std::string& header, std::string_view name);
std::string Field(const FormFields& fields, const std::string& name);
// fields as a query, each name and value percent-encoded.
std::string QueryText(const FormFields& fields);

// The sale start an address asks for: ?sale=YYYYMMDDHHMM (local time), or ?sale_in=<minutes>
// after now, cut to the minute; nothing when it asks for none.
std::optional<std::time_t> RequestedSaleStart(const FormFields& query, std::time_t now);
std::time_t MinutesAfter(std::time_t now, std::time_t minutes);

enum class Charset { EucJp, Utf8 };

void SetPage(httplib::Response& res, const std::string& utf8Html, Charset charset = Charset::EucJp);

struct JsonAnswer {
    int status = 200;
    JsonValue body;
    std::string cookie;  // a Set-Cookie value, or empty
};

template <typename Room>
struct Route {
    std::string_view method;
    std::string_view path;
    void (Room::*handle)(RequestContext&, const httplib::Request&, httplib::Response&);
};

// Hands the request to the route of its method and path; the error page when there is none.
template <typename Room, std::size_t N>
void Dispatch(Room& room, const Route<Room> (&routes)[N], RequestContext& ctx, const httplib::Request& req,
              httplib::Response& res) {
    for (const Route<Room>& route : routes) {
        if (route.method == ctx.method && route.path == ctx.path) {
            (room.*route.handle)(ctx, req, res);
            return;
        }
    }
    SetPage(res, RenderErrorPage());
}

class SimHouse {
  public:
    explicit SimHouse(MarketSimOptions options) : Options_(std::move(options)), Hosts_(0, 0) {}

    const MarketSimOptions& Options() const { return Options_; }
    const SimHosts& Hosts() const { return Hosts_; }
    void SetHosts(const SimHosts& hosts) { Hosts_ = hosts; }  // once the ports are bound
    Scenarios& ScenarioSwitches() { return Scenarios_; }
    SimTimeServer& TimeServer() { return TimeServer_; }
    const SimTimeServer& TimeServer() const { return TimeServer_; }
    // The marketplace's clock (the time server's), in UNIX milliseconds.
    std::int64_t MarketNowMs() const;

    // Opens the request log, when the options name one; empty text on success.
    std::string OpenLog();
    void Log(RequestContext& ctx);
    void WriteLogLine(const std::string& line);

    // Answers with the page of a step, as the active scenarios shape it, in charset.
    // With redirect set, the page's ordinary answer is a 302 there instead of a rendered page.
    void SendPage(RequestContext& ctx, httplib::Response& res, const std::string& step,
                  const std::function<std::string(PageOptions)>& render, const std::string& redirect = {},
                  Charset charset = Charset::EucJp);
    // Answers a call of an application's JSON interface as the active scenarios shape it: error
    // refuses it unperformed with the busy page (503), block and deny as Refuse does, noanswer
    // performs it and never answers, slow delays it; the other faults leave it alone.
    void AnswerJson(RequestContext& ctx, httplib::Response& res, const std::string& step,
                    const std::function<JsonAnswer()>& perform);

    // The classic order steps' sessions by id, under their mutex.
    std::mutex& SessionMutex() { return SessionMutex_; }
    std::map<std::string, Session>& Sessions() { return Sessions_; }
    // Numbers an order (orders of every store count together) and writes the log line made for that
    // number, under one lock, so that the log lists the orders in the order of their numbers.
    int CommitOrder(const std::function<std::string(int order)>& logLine);

    // False when the server began stopping during the wait.
    bool WaitStopping(std::chrono::steady_clock::time_point deadline);
    bool WaitStopping(std::chrono::milliseconds duration);
    // Ends every wait and held response for good: the server is stopping.
    void BeginStopping();
    void ReleaseHeld();
    bool WaitForHeld(int count, std::chrono::milliseconds timeout);

  private:
    // The faults of one request for step's page or call, taken once the request is logged and the
    // delay they ask for waited out; nothing, with a bare 503, when the server began stopping then.
    std::optional<Scenarios::PageFaults> TakeFaults(RequestContext& ctx, httplib::Response& res,
                                                    const std::string& step);
    static bool Refuse(const Scenarios::PageFaults& faults, httplib::Response& res);
    void HoldUntilReleased();

    const MarketSimOptions Options_;
    SimHosts Hosts_;
    Scenarios Scenarios_;
    SimTimeServer TimeServer_;

    std::mutex HoldMutex_;
    std::condition_variable HoldCv_;
    std::uint64_t ReleaseGeneration_ = 0;
    int HeldCount_ = 0;
    bool Stopping_ = false;

    std::mutex SessionMutex_;
    std::map<std::string, Session> Sessions_;
    std::mutex OrderMutex_;
    int OrderCount_ = 0;

    std::mutex LogMutex_;
    std::ofstream Log_;
};

}  // namespace kiboro::marketsim
