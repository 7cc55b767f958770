#pragma once
// The marketplace simulator for tests: runs kiboro-marketsim's server in this process on free
// ports, with its endpoints file and request log in a temporary folder of its own. Its https pages
// load in the browser engine only where the test environment trusts its certificate
// (tests/with-test-env.sh).
//
//   kiboro::test::MarketSim sim;
//   ASSERT_EQ(sim.Start(), "");
//   ... point kiboro at sim.EndpointsPath(), load sim.Url("item", "/sim-shop/option-item/") ...
//   EXPECT_EQ(sim.Commits().size(), 1u);
//
// The hosts, log fields and scenarios are listed at the top of tools/marketsim/MarketSimServer.cpp,
// each host's pages in the room that serves it (tools/marketsim/*Room.cpp).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MarketSimServer.h"
#include "SimJson.h"

namespace kiboro::test {

class MarketSim {
  public:
    struct Config {
        std::string scenarios;  // active from the start
        std::string user = "test-user";
        std::string password = "test-pass";
        std::string versionText = KIBORO_VERSION;
        int latencyMs = 0;       // one-way delay of each request and of each answer
        int connectCostMs = 0;   // before a new connection is served (DNS, TCP and TLS)
        double clockOffset = 0;  // seconds the time server's clock is ahead of this machine's
    };

    MarketSim();
    explicit MarketSim(Config config);
    ~MarketSim();  // stops the server and removes the temporary folder
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    // Starts the server and writes the endpoints file; an empty text on success, else why not.
    std::string Start();
    void Stop();

    int Port() const;  // the http port
    int HttpsPort() const;
    int TimePort() const;  // the time server's UDP port
    const std::filesystem::path& Folder() const { return Folder_; }
    std::filesystem::path EndpointsPath() const { return Folder_ / "endpoints.ini"; }
    std::filesystem::path LogPath() const { return Folder_ / "requests.jsonl"; }
    // The site's origin followed by path, e.g. Url("item", "/sim-shop/units-item/") is
    // "http://item.localhost:<port>/sim-shop/units-item/"; the order steps and the login are https.
    std::string Url(std::string_view site, std::string_view path) const;
    // The host header value of a site: "<site>.localhost:<port of its scheme>".
    std::string Host(std::string_view site) const;

    // The scenario list as kiboro-marketsim takes it; an empty text when accepted, else why not.
    std::string SetScenarios(std::string_view list);
    // Seconds the time server's clock is ahead of this machine's, from its next answer on.
    void SetClockOffset(double seconds);
    void ReleaseHeld();
    bool WaitForHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Every line of the log so far, parsed. A line that is not JSON becomes a Null value, so
    // that a test sees it rather than losing it.
    std::vector<marketsim::JsonValue> LogLines() const;
    // The request lines, optionally only those whose "page" is page.
    std::vector<marketsim::JsonValue> Requests(std::string_view page = {}) const;
    // The lines with "event":"commit": one per committed order.
    std::vector<marketsim::JsonValue> Commits() const;

    // The simulator executable, for tests that run it as a process of its own.
    static std::filesystem::path BinaryPath();

  private:
    Config Config_;
    std::filesystem::path Folder_;
    std::unique_ptr<marketsim::MarketSimServer> Server_;
};

}  // namespace kiboro::test
