// kiboro-marketsim: runs the local marketplace simulator until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "MarketSimServer.h"

namespace {

// Goes to standard output for --help, and to standard error after an argument that is not an
// option or lacks its value.
constexpr const char* kUsage =
    "usage: kiboro-marketsim [--port N] [--https-port N] [--endpoints-out FILE] [--log FILE]\n"
    "                        [--scenario LIST] [--user NAME] [--password TEXT] [--options FILE]\n"
    "                        [--version-text TEXT] [--latency MS] [--connect-cost MS]\n"
    "                        [--clock-offset SECONDS]\n"
    "  --port N             http port on 127.0.0.1; 0 (the default) picks a free one\n"
    "  --https-port N       https port on 127.0.0.1 (order steps, logins, basket application); 0\n"
    "                       (the default) picks a free one. Its certificate is a test certificate\n"
    "                       that browsers trust only when told its key\n"
    "                       (tools/marketsim/tls/spki-sha256.txt)\n"
    "  --endpoints-out FILE write the endpoints file that points kiboro at this server\n"
    "  --log FILE           one JSON line per request, per committed order and per basket add\n"
    "  --scenario LIST      faults to switch on, e.g. error-basket,slow=200,lack-delivery:1\n"
    "  --user, --password   the account the login pages accept (default test-user / test-pass)\n"
    "  --options FILE       lines name=value with the names of the options above; a password\n"
    "                       given here stays out of the process list\n"
    "  --version-text TEXT  body of /kiboro/version.txt\n"
    "  --latency MS         one-way network delay: each request is handled MS after it was read\n"
    "                       and its answer leaves MS after it is ready (a round trip costs 2xMS);\n"
    "                       0 (the default) adds none\n"
    "  --connect-cost MS    a new connection is served only MS after its accept, standing for DNS,\n"
    "                       TCP and TLS (on the https port the real handshake follows); default 0\n"
    "  --clock-offset SECONDS  the time server's clock ahead of this machine's (negative: behind),\n"
    "                       e.g. 2.5; default 0. The time server answers SNTP on a free UDP port of\n"
    "                       127.0.0.1, which the endpoints file names as TimeServer\n"
    "The first lines on standard output are \"port=N\" and \"https-port=N\". The host and scenario\n"
    "catalogue is at the top of tools/marketsim/MarketSimServer.cpp.\n";

// Far beyond any real network; keeps the deadlines the server computes from these in range.
constexpr long kMaxNetworkCostMs = 60000;
// Some 30 years either way: well inside what an SNTP timestamp difference can carry (68 years).
constexpr double kMaxClockOffsetSeconds = 1e9;

// What the command line and options files add up to. The scenario lists are collected one by one
// and joined in main once all arguments are read.
struct Settings {
    kiboro::marketsim::MarketSimOptions options;
    std::string endpointsOut;
    std::vector<std::string> scenarios;
};

// value as a whole, a decimal number in 0..max; nothing otherwise.
std::optional<long> NumberUpTo(const std::string& value, long max) {
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // An empty value is tested by itself because strtol would yield 0 with end at the terminator.
    // "80x" fails since end stops at the x, and a number too large for long comes back as
    // LONG_MAX, which exceeds the limits used here.
    if (value.empty() || *end != '\0' || number < 0 || number > max) return std::nullopt;
    return number;
}

// Applies one option; an empty text when it is known and well-formed, else the reason.
std::string Apply(Settings& settings, const std::string& name, const std::string& value);

// Feeds each line to Apply in file order and stops at the first error; the lines before it have
// then already changed settings. Names are written without the leading dashes, and spaces are not
// trimmed, so they count as part of the name or value.
std::string ReadOptionsFile(Settings& settings, const std::string& path) {
    std::ifstream in(path);
    if (!in) return "cannot read the options file " + path;
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line ending, which would otherwise become
        // part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Split at the first equals sign only, so the value may hold more of them:
        // "scenario=slow=200" gives the name scenario and the value slow=200.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return "options file " + path + ": a line without \"=\"";
        const std::string name = line.substr(0, eq);
        // Without this, a file naming itself would recurse through Apply without end.
        if (name == "options") return "options file " + path + ": options files do not nest";
        if (auto error = Apply(settings, name, line.substr(eq + 1)); !error.empty()) return error;
    }
    return {};
}

// Shared by the command line and options files, so both accept the same names and limits. A
// repeated option overwrites the earlier value, whichever of the two it came from, except
// scenario, which accumulates.
std::string Apply(Settings& settings, const std::string& name, const std::string& value) {
    auto& o = settings.options;
    if (name == "port" || name == "https-port") {
        const auto port = NumberUpTo(value, 65535);
        if (!port) return "--" + name + " takes 0..65535";
        (name == "port" ? o.port : o.httpsPort) = static_cast<int>(*port);
    } else if (name == "latency" || name == "connect-cost") {
        const auto ms = NumberUpTo(value, kMaxNetworkCostMs);
        if (!ms) return "--" + name + " takes 0.." + std::to_string(kMaxNetworkCostMs) + " milliseconds";
        (name == "latency" ? o.latency : o.connectCost) = std::chrono::milliseconds(*ms);
    } else if (name == "clock-offset") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        // The comparison is negated so that "nan" is refused too: each comparison with it is
        // false. "inf" fails the limit.
        if (value.empty() || *end != '\0' || !(std::abs(seconds) <= kMaxClockOffsetSeconds)) {
            return "--clock-offset takes seconds from -1e9 to 1e9";
        }
        o.clockOffset = seconds;
    } else if (name == "endpoints-out") {
        settings.endpointsOut = value;
    } else if (name == "log") {
        o.logPath = value;
    } else if (name == "scenario") {
        // The list is taken as it stands; its syntax is not checked at this point.
        settings.scenarios.push_back(value);
    } else if (name == "user") {
        o.user = value;
    } else if (name == "password") {
        o.password = value;
    } else if (name == "version-text") {
        o.versionText = value;
    } else if (name == "options") {
        // The file's lines take effect at this place in the argument order, so options after it on
        // the command line override them.
        return ReadOptionsFile(settings, value);
    } else {
        return "unknown option --" + name;
    }
    return {};
}

}  // namespace

// Exit status 2 means a bad command line or options file, 1 a failed start or endpoints file, and
// 0 a normal stop or --help.
int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Each option but help takes a value from the next argument, so a last argument such as
        // "--port" is refused. The value may itself begin with dashes.
        if (arg.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::cerr << "kiboro-marketsim: "
                      << (arg.rfind("--", 0) != 0 ? "unexpected argument " + arg : arg + " needs a value")
                      << "\n"
                      << kUsage;
            return 2;
        }
        // The increment steps over the value, so the loop continues with the next option.
        if (auto error = Apply(settings, arg.substr(2), argv[++i]); !error.empty()) {
            std::cerr << "kiboro-marketsim: " << error << "\n";
            return 2;
        }
    }
    for (const auto& list : settings.scenarios) {
        // "--scenario error-basket --scenario slow=200" becomes "error-basket,slow=200", the
        // comma-separated form of a single list.
        if (!settings.options.scenarios.empty()) settings.options.scenarios += ',';
        settings.options.scenarios += list;
    }

    // Block the stop signals before any thread starts, so that every server thread inherits the
    // mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kiboro::marketsim::MarketSimServer server(settings.options);
    if (auto error = server.Start(); !error.empty()) {
        std::cerr << "kiboro-marketsim: " << error << "\n";
        return 1;
    }
    // Written after Start, because a port given as 0 has its real number only then, and before the
    // port lines, so whoever reads those can already open the file.
    if (!settings.endpointsOut.empty()) {
        if (auto error = server.WriteEndpointsFile(settings.endpointsOut); !error.empty()) {
            std::cerr << "kiboro-marketsim: " << error << "\n";
            server.Stop();
            return 1;
        }
    }
    // endl flushes, so a program reading this through a pipe gets the ports at once, while the
    // simulator keeps running. Messages go to standard error to keep these lines first on standard
    // output.
    std::cout << "port=" << server.Port() << "\nhttps-port=" << server.HttpsPort() << std::endl;
    std::cerr << "kiboro-marketsim: listening on 127.0.0.1:" << server.Port()
              << " (http), 127.0.0.1:" << server.HttpsPort() << " (https) and 127.0.0.1:" << server.TimePort()
              << " (SNTP over UDP)\n";

    int signal = 0;
    // Sleeps until one of the blocked signals is pending and consumes it, so its default action
    // does not end the process. The shutdown below therefore runs as ordinary code, free of the
    // limits on signal handlers.
    sigwait(&stopSignals, &signal);
    std::cerr << "kiboro-marketsim: stopping\n";
    server.Stop();
    return 0;
}
