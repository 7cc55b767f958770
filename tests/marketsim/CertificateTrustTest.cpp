// The product keeps refusing certificates it was not told to trust: `kiboro read` of one of the
// simulator's https pages, as a user runs it, with the engine switch that the tests, the demo and
// the benchmarks use to trust the simulator's test certificate, with a switch naming another key,
// and with none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "MarketSim.h"
#include "support/SimTrust.h"

namespace kiboro::test {
namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimCertificateTrust, OnlyTheNamedKeyIsTrustedAndAnyOtherCertificateIsRefused) {
    MarketSim sim;
    ASSERT_EQ(sim.Start(), "");
    const std::string trustFlag = SimCertificateTrustFlag();
    ASSERT_FALSE(trustFlag.empty());
    struct Case {
        const char* name;
        std::string flags;  // QTWEBENGINE_CHROMIUM_FLAGS; empty: unset
        const char* said;   // the sentence on stderr
    };
    const Case cases[] = {
        // Read, and found to hold no item: the page itself arrived.
        {"the simulator's key", trustFlag, "The page offers no item that can be ordered."},
        // 32 zero bytes: a well-formed hash of a key the simulator does not have.
        {"another key", "--ignore-certificate-errors-spki-list=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
         "The page could not be loaded."},
        {"no switch", "", "The page could not be loaded."},
    };
    const std::string url = sim.Url("login", "/login");
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto err = sim.Folder() / "err.txt";
        std::string command = "env -u QTWEBENGINE_CHROMIUM_FLAGS";
        if (!c.flags.empty()) command += " QTWEBENGINE_CHROMIUM_FLAGS='" + c.flags + "'";
        command +=
            " '" KIBORO_BINARY_DIR "/src/app/kiboro' read '" + url + "' >/dev/null 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(Slurp(err).find(c.said), std::string::npos) << Slurp(err);
    }
    // Refused before any request: the simulator saw the login page asked for once, by the trusted run.
    EXPECT_EQ(sim.Requests("login").size(), 1u);
}

}  // namespace
}  // namespace kiboro::test
