// How each command of the built program ends when its start cannot open what it needs: an endpoints
// file that cannot be read, or a settings file that cannot be read. Each says so in one sentence
// after its own prefix; an endpoints file is a wrong argument (exit code 2) for read, add, check and
// sign-in, and a failure (1) for the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace kiboro {
namespace {

// Stand-ins in a row's arguments: a folder where a settings file is expected, and an endpoints file
// that does not exist.
const std::string kSettings = "<folder.dat>";
const std::string kEndpoints = "<none.ini>";
constexpr const char* kPage = "http://item.localhost/shop/1/";
constexpr const char* kAt = "2030/01/01 09:00:00";

struct StartCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* prefix;  // before the sentence on stderr
};

class CommandExitCode : public testing::TestWithParam<StartCase> {
  protected:
    void SetUp() override {
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-start-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_ / "folder.dat");
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    std::filesystem::path Dir_;
};

TEST_P(CommandExitCode, TellsTheFileItCannotReadInOneSentence) {
    const StartCase& c = GetParam();
    const std::filesystem::path settings = Dir_ / "folder.dat";
    const std::filesystem::path endpoints = Dir_ / "none.ini";
    std::vector<std::string> args = c.args;
    std::string sentence;
    for (std::string& arg : args) {
        if (arg == kSettings) {
            arg = settings.string();
            sentence = "Cannot read \"" + arg + "\": it is a folder, not a file.";
        } else if (arg == kEndpoints) {
            arg = endpoints.string();
            sentence = "Cannot read \"" + arg + "\": no such file.";
        }
    }
    // The usual settings file's place is under this folder: nothing may be made there.
    const std::string env = "XDG_CONFIG_HOME='" + (Dir_ / "config").string() + "'";
    const test::ProgramRun run = test::RunKiboro(args, Dir_, env);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.prefix + sentence + "\n");
    EXPECT_FALSE(std::filesystem::exists(Dir_ / "config"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandExitCode,
    testing::Values(
        StartCase{"ReadEndpoints", {"read", kPage, "--endpoints", kEndpoints}, 2, "kiboro read: "},
        StartCase{"AddEndpoints", {"add", kPage, "--at", kAt, "--endpoints", kEndpoints}, 2, "kiboro add: "},
        StartCase{"CheckEndpoints", {"check", "--endpoints", kEndpoints}, 2, "kiboro check: "},
        StartCase{"SignInEndpoints", {"sign-in", "--endpoints", kEndpoints}, 2, "kiboro sign-in: "},
        StartCase{"ClockEndpoints", {"clock", "--endpoints", kEndpoints}, 1, "kiboro clock: "},
        StartCase{
            "CheckUpdateEndpoints", {"check-update", "--endpoints", kEndpoints}, 1, "kiboro check-update: "},
        StartCase{"HeadlessEndpoints", {"--headless", "--endpoints", kEndpoints}, 1, "kiboro: "},
        StartCase{"ListSettings", {"list", "--settings", kSettings}, 1, "kiboro list: "},
        StartCase{"AddSettings", {"add", kPage, "--at", kAt, "--settings", kSettings}, 1, "kiboro add: "},
        StartCase{"CheckSettings", {"check", "--settings", kSettings}, 1, "kiboro check: "},
        StartCase{"SignInSettings", {"sign-in", "--settings", kSettings}, 1, "kiboro sign-in: "},
        StartCase{"HeadlessSettings", {"--headless", "--settings", kSettings}, 1, "kiboro: "}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
