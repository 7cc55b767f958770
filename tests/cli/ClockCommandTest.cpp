// `kiboro clock` as a user runs it: the built program against the simulator's time server, whose
// clock runs a known offset ahead, and against a time server that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "MarketSim.h"
#include "SimJson.h"
#include "core/Endpoints.h"
#include "support/ProgramRun.h"

namespace kiboro {
namespace {

using test::ProgramRun;

// In seconds, and far larger than kAccuracy, so a reading of zero, or one with its sign turned
// round (5 s away), cannot pass.
constexpr double kSimOffset = 2.5;
// Ten milliseconds cover the exchange over loopback and the rounding to three decimals, which
// shifts a printed value by at most 0.0005 s.
constexpr double kAccuracy = 0.010;

class ClockCommand : public testing::Test {
  protected:
    // One simulator serves the whole suite. Its offset goes into the config before Start, which
    // returns an empty string on success; any other text is printed by the failed assertion.
    static void SetUpTestSuite() {
        test::MarketSim::Config config;
        config.clockOffset = kSimOffset;
        Sim = new test::MarketSim(config);
        ASSERT_EQ(Sim->Start(), "");
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }
    // The simulator outlives each test, so a clock moved by one test has to be put back, or a
    // later test that expects +2.5 would read -0.75.
    void TearDown() override { Sim->SetClockOffset(kSimOffset); }

    static ProgramRun Kiboro(const std::vector<std::string>& args) {
        return test::RunKiboro(args, Sim->Folder());
    }

    // The time server the simulator's endpoints file names, as kiboro reads it.
    static std::string SimTimeServer() {
        core::Endpoints endpoints = core::DefaultEndpoints();
        const core::MaybeError error = core::LoadEndpoints(Sim->EndpointsPath(), endpoints);
        // An EXPECT, because ASSERT returns without a value and so does not compile in a function
        // that returns a string.
        EXPECT_FALSE(error) << error->reason;
        return endpoints.TimeServer;
    }

    // The file name is fixed, so a second call replaces what the first wrote. The temporary stream
    // closes at the end of its statement, before the path is returned.
    std::filesystem::path EndpointsNaming(const std::string& timeServer) const {
        const std::filesystem::path file = Sim->Folder() / "time-server.ini";
        std::ofstream(file, std::ios::binary) << "[Endpoints]\r\nTimeServer=" << timeServer << "\r\n";
        return file;
    }

    static test::MarketSim* Sim;
};

test::MarketSim* ClockCommand::Sim = nullptr;

// "offset +2.500 s, delay 0.000 s (127.0.0.1:N)": the offset read back, or NaN when the line has
// another shape.
double PlainOffset(const std::string& out, const std::string& server) {
    // The sign is mandatory and regex_match must cover the whole output, so a second line or a
    // missing newline is another shape.
    static const std::regex kLine(R"(offset ([+-][0-9]+\.[0-9]{3}) s, delay [0-9]+\.[0-9]{3} s \((.*)\)\n)");
    std::smatch match;
    // NaN is near no number, so EXPECT_NEAR fails on a malformed line or on the wrong server.
    if (!std::regex_match(out, match, kLine) || match[2] != server) return std::nan("");
    return std::stod(match[1]);
}

TEST_F(ClockCommand, PlainOffsetOfTheSimulatorsClock) {
    const std::string server = SimTimeServer();
    // Makes sure the endpoints file really names the loopback server, so that the offset below is
    // the simulator's.
    ASSERT_EQ(server.rfind("127.0.0.1:", 0), 0u) << server;
    const ProgramRun run = Kiboro({"clock", "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NEAR(PlainOffset(run.out, server), kSimOffset, kAccuracy) << run.out;
}

TEST_F(ClockCommand, JsonOffsetOfTheSimulatorsClock) {
    const ProgramRun run = Kiboro({"clock", "--json", "--endpoints=" + Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The first newline must also be the last character: in "{}\n" both are at index 2.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    const std::optional<marketsim::JsonValue> json = marketsim::ParseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    ASSERT_EQ(json->members.size(), 3u) << run.out;
    EXPECT_EQ(json->TextOf("server"), SimTimeServer());
    const marketsim::JsonValue* offset = json->Find("offset");
    const marketsim::JsonValue* delay = json->Find("delay");
    // The pointers are tested before they are followed, so an absent key fails the test instead of
    // crashing it. A number written in quotes fails too.
    ASSERT_TRUE(offset && offset->kind == marketsim::JsonValue::Kind::Number) << run.out;
    ASSERT_TRUE(delay && delay->kind == marketsim::JsonValue::Kind::Number) << run.out;
    EXPECT_NEAR(offset->number, kSimOffset, kAccuracy);
}

TEST_F(ClockCommand, ClockAheadOfTheServerHasANegativeOffset) {
    // The offset is server time minus local time: a server 0.75 s behind gives -0.75.
    Sim->SetClockOffset(-0.75);
    const ProgramRun run = Kiboro({"clock", "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NEAR(PlainOffset(run.out, SimTimeServer()), -0.75, kAccuracy) << run.out;
}

TEST_F(ClockCommand, SilentServerIsOneSentenceAndExitCode1) {
    // A bound port that nothing reads: the requests are taken and never answered.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so the system picks a free one; getsockname then reads it back
    // for the server's name.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // The socket stays open during the run, because a closed loopback port would be reported as
    // unreachable instead of staying silent.
    const ProgramRun run = Kiboro({"clock", "--json", "--endpoints", EndpointsNaming(server).string()});
    ::close(silent);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kiboro clock: No answer from the time server " + server + " within 3 s.\n");
}

TEST_F(ClockCommand, RefusedArgumentsAndEndpoints) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    // Wrong arguments end with 2. The last row's arguments are well formed and its file exists,
    // but the address in it lacks a port, which ends with 1.
    const Case cases[] = {
        {"an argument too many", {"clock", "now"}, 2},
        {"an unknown option", {"clock", "--settings", "x.dat"}, 2},
        {"no endpoints file named", {"clock", "--endpoints"}, 2},
        {"a time server without a port", {"clock", "--endpoints", EndpointsNaming("127.0.0.1").string()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Kiboro(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
}  // namespace kiboro
