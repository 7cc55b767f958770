#pragma once
// The local marketplace simulator: an HTTP/1.1 server on two loopback ports, one plain and one
// https, that serves, by Host header, EUC-JP pages shaped like the marketplace's and records every
// request; and a time server (SNTP) on a loopback UDP port. The hosts, the log and the scenarios are
// described at the top of MarketSimServer.cpp; each host's pages and routes at the top of the room
// that serves it (*Room.cpp).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kiboro::marketsim {

struct MarketSimOptions {
    int port = 0;       // the http port; 0: a free port chosen by the system
    int httpsPort = 0;  // the https port; 0: a free port chosen by the system
    // The one account the login page accepts. Given by whoever starts the simulator; the
    // defaults are test values of the simulator only, never a secret of the product.
    std::string user = "test-user";
    std::string password = "test-pass";
    std::string versionText = KIBORO_VERSION;  // body of /kiboro/version.txt
    std::filesystem::path logPath;             // empty: no request log
    std::string scenarios;                     // as --scenario takes them
    // What a real network costs, so that whatever talks to the simulator pays it: the one-way delay
    // added to each request and to each answer (a round trip costs twice that), and the time a new
    // connection takes to become usable (DNS, TCP and TLS; on the https port before the handshake).
    std::chrono::milliseconds latency{0};
    std::chrono::milliseconds connectCost{0};
    double clockOffset = 0;  // seconds the time server's clock is ahead of this machine's
};

class MarketSimServer {
  public:
    explicit MarketSimServer(MarketSimOptions options);
    ~MarketSimServer();  // stops the server
    MarketSimServer(const MarketSimServer&) = delete;
    MarketSimServer& operator=(const MarketSimServer&) = delete;

    // Opens the log, binds both ports on 127.0.0.1 and serves each on a thread of its own. Returns
    // an empty text on success, otherwise why it could not start. One Start per object: a stopped
    // server stays stopped.
    std::string Start();
    // Releases held responses, stops serving and joins the threads. Safe to call more than once.
    void Stop();

    int Port() const;  // the http port
    int HttpsPort() const;
    int TimePort() const;  // the time server's UDP port
    // A site's host as browsers name it, on the port of its scheme: "basket.localhost:8124".
    std::string Host(std::string_view site) const;
    // A site's origin: "http://item.localhost:8123", "https://basket.localhost:8124".
    std::string Origin(std::string_view site) const;

    // The endpoints INI text (section [Endpoints], CRLF lines) that points kiboro at this server.
    std::string EndpointsIni() const;
    // Writes it to a new file beside path and renames it over; empty text on success.
    std::string WriteEndpointsFile(const std::filesystem::path& path) const;

    // Replaces the active scenarios with a comma-separated list; on a malformed list nothing
    // changes and the reason is returned.
    std::string SetScenarios(std::string_view list);
    std::string ActiveScenarios() const;
    // Seconds the time server's clock is ahead of this machine's, from its next answer on.
    void SetClockOffset(double seconds);
    // Lets every held response ("hang-", "noanswer-" scenarios) end now.
    void ReleaseHeld();
    // Waits until at least count responses are being held, or timeout passes; true when they are.
    bool WaitForHeld(int count, std::chrono::milliseconds timeout);

  private:
    class Impl;
    std::unique_ptr<Impl> Impl_;
};

}  // namespace kiboro::marketsim
