// `kiboro sign-in` and `kiboro sign-out` as a user runs them: the built program, with no display,
// against the simulator's login and basket applications, each test with a settings file and a
// browser profile of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "MarketSim.h"
#include "SimJson.h"
#include "core/AppSettings.h"
#include "core/OrderTable.h"
#include "core/SettingsFilePath.h"
#include "support/ProgramRun.h"

namespace kiboro {
namespace {

using test::ProgramRun;

class SignInCommand : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Sim = new test::MarketSim();
        ASSERT_EQ(Sim->Start(), "");
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(Sim->SetScenarios("none"), "");
        LogStart_ = Sim->LogLines().size();
        Folder_ = Sim->Folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(Folder_);
        SettingsPath_ = Folder_ / "kiboro.dat";
    }

    void WriteAccount(const std::string& user, const std::string& password) {
        auto settings = std::make_unique<core::AppSettings>();
        auto table = std::make_unique<core::OrderTable>();
        settings->UserID = user;
        settings->Password = password;
        const core::FixedLayout layout(*settings);
        ASSERT_FALSE(
            core::StoreSettings(SettingsPath_, core::StoreMode::FullRewrite, *settings, *table, layout)
                .has_value());
    }

    // Runs kiboro with no display at all: the program must pick the offscreen platform itself.
    ProgramRun Kiboro(const std::string& command) {
        return test::RunKiboro(
            {command, "--settings", SettingsPath_.string(), "--endpoints", Sim->EndpointsPath().string()},
            Folder_, "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY");
    }
    ProgramRun SignOut() {
        return test::RunKiboro({"sign-out", "--settings", SettingsPath_.string()}, Folder_,
                               "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY");
    }

    // The simulator's log lines since the test began.
    std::vector<marketsim::JsonValue> Log() const {
        std::vector<marketsim::JsonValue> lines = Sim->LogLines();
        lines.erase(lines.begin(),
                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(LogStart_, lines.size())));
        return lines;
    }
    // The requests for a page kind since the test began.
    std::size_t Requests(std::string_view page, std::string_view method = {}) const {
        std::size_t count = 0;
        for (const marketsim::JsonValue& line : Log()) {
            if (line.TextOf("page") == page && (method.empty() || line.TextOf("method") == method)) ++count;
        }
        return count;
    }

    static test::MarketSim* Sim;
    std::filesystem::path Folder_;
    std::filesystem::path SettingsPath_;
    std::size_t LogStart_ = 0;
};

test::MarketSim* SignInCommand::Sim = nullptr;

TEST_F(SignInCommand, SignsInThroughTheLoginAndStaysSignedInForTheNextProcessUntilSignedOut) {
    WriteAccount("test-user", "test-pass");
    const std::size_t loginsBefore = 0;
    const ProgramRun first = Kiboro("sign-in");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "signed in as test-user\n");
    EXPECT_EQ(Requests("account-login"), loginsBefore + 1) << "the account went to the login once";
    EXPECT_GE(Requests("cart-callback"), 1u) << "the login sent the browser back to the basket application";

    // The profile lives beside the settings file, closed to everyone but its owner.
    const std::filesystem::path profile = core::BrowserProfileFolder(SettingsPath_);
    ASSERT_TRUE(std::filesystem::is_directory(profile));
    EXPECT_EQ(std::filesystem::status(profile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A second process finds the profile signed in: the basket application greets the member, and
    // nothing is typed into the login again.
    const ProgramRun again = Kiboro("sign-in");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "signed in as test-user\n");
    EXPECT_EQ(Requests("account-login"), loginsBefore + 1);

    const ProgramRun out = SignOut();
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_NE(out.out.find("signed out"), std::string::npos) << out.out;
    EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 1) << "one line";
    EXPECT_FALSE(std::filesystem::exists(profile));

    // Signed out, the next sign-in has to go through the login again.
    const ProgramRun afterOut = Kiboro("sign-in");
    ASSERT_EQ(afterOut.exitCode, 0) << afterOut.err;
    EXPECT_EQ(Requests("account-login"), loginsBefore + 2);
}

TEST_F(SignInCommand, EndsWithOneSentenceWhereTheLoginDoesNotSignIn) {
    struct Case {
        const char* name;
        const char* scenario;
        const char* password;
        const char* said;  // in the sentence on stderr
    };
    const Case cases[] = {
        {"a wrong password: the login's own words", "none", "wrong-pass",
         "ユーザIDまたはパスワードが正しくありません"},
        {"a code that needs a person", "login-code", "test-pass", "an e-mailed code, which needs a person"},
        {"a login that takes only trusted input gets it", "login-trusted-only", "wrong-pass",
         "ユーザIDまたはパスワードが正しくありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Sim->SetScenarios(c.scenario), "");
        SettingsPath_ = Folder_ / (std::string(c.scenario) + c.password) / "kiboro.dat";
        std::filesystem::create_directories(SettingsPath_.parent_path());
        WriteAccount("test-user", c.password);
        const ProgramRun run = Kiboro("sign-in");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(SignInCommand, ALookAlikeLoginGetsNothing) {
    WriteAccount("test-user", "test-pass");
    ASSERT_EQ(Sim->SetScenarios("fake-account-login"), "");
    const ProgramRun run = Kiboro("sign-in");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("nothing was typed there"), std::string::npos) << run.err;
    // The basket's link led there and the look-alike drew its fields; neither the member ID nor the
    // password went anywhere.
    EXPECT_GE(Requests("fake-login", "GET"), 1u);
    EXPECT_EQ(Requests("fake-login", "POST"), 0u);
    for (const marketsim::JsonValue& request : Log()) {
        const std::string line = marketsim::WriteJson(request);
        EXPECT_EQ(line.find("test-user"), std::string::npos) << line;
    }
}

TEST_F(SignInCommand, NoMemberIdIsNoSignIn) {
    WriteAccount("", "");
    const ProgramRun run = Kiboro("sign-in");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("No member ID"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kiboro
