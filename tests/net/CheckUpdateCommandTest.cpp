/*
 * Runs the update check command inside the test process against a loopback HTTP server and
 * compares its exit code, output and error text. Each fetching test points a temporary endpoints
 * file at that server and passes its path with --endpoints. The cases expect code 0 for an answer,
 * 1 when the version or the endpoints file can't be read, and 2 for refused arguments.
 */
#include "cli/CheckUpdateCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "NetTestSupport.h"
#include "net/UpdateCheck.h"

namespace kiboro::cli {
namespace {

struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

class CheckUpdateCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler reads VersionFile_ when the request comes, so a test can set it after Start
        // but must do so before Check.
        Server_.server().Get("/kiboro/version.txt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(VersionFile_, "text/plain");
        });
        Server_.Start();
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-check-update-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_);
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    // An endpoints file that points the version file at target on the test server.
    std::string EndpointsFile(const std::string& target) {
        const std::filesystem::path file = Dir_ / "endpoints.ini";
        // Binary mode keeps the \r\n as written on Windows too. The temporary stream closes at the
        // end of the statement, so the file is complete before its path is returned.
        std::ofstream(file, std::ios::binary)
            << "[Endpoints]\r\nVersionFileUrl=" << Server_.Url(target) << "\r\n";
        return file.string();
    }

    static CommandRun Check(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int code = RunCheckUpdateCommand(args, out, err);
        return {code, out.str(), err.str()};
    }

    net::testing::LoopbackServer Server_;
    std::string VersionFile_;
    std::filesystem::path Dir_;
};

TEST_F(CheckUpdateCommandTest, SameVersionIsTheNewest) {
    VersionFile_ = net::GetFileVersion();
    const CommandRun run = Check({"--endpoints", EndpointsFile("/kiboro/version.txt")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "最新のバージョンです。\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CheckUpdateCommandTest, OtherVersionIsNamed) {
    VersionFile_ = "1.2.3.4";
    const CommandRun run = Check({"--endpoints=" + EndpointsFile("/kiboro/version.txt")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "最新のバージョンは1.2.3.4です。\n");
}

TEST_F(CheckUpdateCommandTest, ControlBytesOfTheVersionFileAreShownAsEscapes) {
    // The text begins with the current version but goes on, so it counts as another version and is
    // shown whole, with byte 0x1B as \x1B.
    VersionFile_ = net::GetFileVersion() + "\r\n\x1b[2J";
    const CommandRun run = Check({"--endpoints", EndpointsFile("/kiboro/version.txt")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "最新のバージョンは" + net::GetFileVersion() + "\\r\\n\\x1B[2Jです。\n");
}

TEST_F(CheckUpdateCommandTest, MissingVersionFileGivesNoInformation) {
    const CommandRun run = Check({"--endpoints", EndpointsFile("/missing.txt")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("情報を取得できませんでした。"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("404"), std::string::npos) << run.err;
}

TEST_F(CheckUpdateCommandTest, UnreadableEndpointsFileIsAnError) {
    const CommandRun run = Check({"--endpoints", (Dir_ / "none.ini").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
}

TEST_F(CheckUpdateCommandTest, WrongArgumentsAreRefused) {
    // The first list names its type so that the element type of the outer list can be deduced. The
    // third case gives --endpoints without a value.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json"}, {"extra"}, {"--endpoints"}, {"--settings", "x.dat"}}) {
        const CommandRun run = Check(args);
        EXPECT_EQ(run.code, 2) << args.front();
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
}  // namespace kiboro::cli
