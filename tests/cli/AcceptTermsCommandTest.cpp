// kiboro accept-terms on real settings files, and where the help texts are found: in a folder laid
// out as installed, and beside the program in this build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "cli/AcceptTermsCommand.h"
#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "core/AppSettings.h"

namespace kiboro::cli {
namespace {

// Binary mode keeps "\r\n" as it is, so comparisons are exact to the byte. A file that cannot be
// opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so after each call the file holds the given bytes and nothing of an earlier
// round; the loops below rely on that to reset it.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Copies the bytes into a char8_t string because std::filesystem::path takes that type as UTF-8 on
// every platform, whereas plain char is read in the platform's own encoding.
std::filesystem::path Utf8Name(std::string_view name) { return std::u8string(name.begin(), name.end()); }

const std::filesystem::path kSourceRes = std::filesystem::path(KIBORO_FIXTURES) / ".." / ".." / "res";

// Two values of "Setting" besides Agree, a layout key and one order: what a settings-only store
// must keep.
constexpr const char* kSettingsWithAnOrder =
    "[Setting]\r\nAgree=0\r\nUserID=someone\r\nTopFlg=1\r\nLEFT=11\r\n"
    "[1]\r\nID=shop:1\r\nURL=http://item.example/1/\r\nName=one\r\nOrderCnt=2\r\nOrderTime=1798761600\r\n";

struct TermsRun {
    int code;
    std::string out;
    std::string err;
};

// Each test gets a new folder with a random number in its name, so runs side by side do not meet.
// "bin" stands for the program's folder and holds a short terms text. The settings file is only
// named here, not created: a test that needs one writes it first.
class AcceptTermsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-terms-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_ / "bin");
        WriteBytes(Dir_ / "bin" / Utf8Name(kTermsTextFile), "TERMS OF USE\nline two\n");
        Settings_ = Dir_ / "kiboro.dat";
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    // Runs the command inside the test process on string streams. A string stream is no terminal,
    // so the flag tells the command whether to treat its input as one. An empty typed text is end
    // of input at the first read.
    TermsRun AcceptTerms(const std::string& typed, bool terminal = true) {
        std::istringstream in(typed);
        std::ostringstream out, err;
        const int code = RunAcceptTermsCommand({"--settings", Settings_.string()}, HelpFolders(Dir_ / "bin"),
                                               terminal, in, out, err);
        return {code, out.str(), err.str()};
    }

    // Reads the file back through the program's own loader. EXPECT is used because ASSERT cannot
    // return from a function that gives back a value.
    core::AppSettings Stored() const {
        core::AppSettings settings;
        core::OrderTable table;
        EXPECT_FALSE(core::LoadSettings(Settings_, settings, table));
        return settings;
    }

    std::filesystem::path Dir_;
    std::filesystem::path Settings_;
};

TEST_F(AcceptTermsTest, ShowsTheTermsAndAYesStoresOnlyTheAcceptance) {
    WriteBytes(Settings_, kSettingsWithAnOrder);
    const TermsRun run = AcceptTerms("yes\n");
    EXPECT_EQ(run.code, 0) << run.err;
    // Position 0 means the terms come before anything else on the output, the question included.
    EXPECT_EQ(run.out.find("TERMS OF USE\nline two\n"), 0u) << run.out;
    EXPECT_NE(run.out.find("Type yes to accept"), std::string::npos) << run.out;

    const std::string stored = ReadBytes(Settings_);
    EXPECT_NE(stored.find("Agree=1\r\n"), std::string::npos) << stored;
    core::AppSettings settings;
    core::OrderTable table;
    ASSERT_FALSE(core::LoadSettings(Settings_, settings, table));
    EXPECT_EQ(settings.Agree, 1);
    EXPECT_EQ(settings.UserID, "someone");
    EXPECT_EQ(settings.TopFlg, 1);
    EXPECT_EQ(settings.MainRect.Left, 11);
    // ASSERT, because the lines after it read slot 0, which means something only if the order
    // survived the store.
    ASSERT_EQ(table.UsedCount(), 1);
    EXPECT_EQ(table.Item(0).ID, "shop:1");
    EXPECT_EQ(table.Item(0).OrderCnt, 2);
}

TEST_F(AcceptTermsTest, OnlyAYesAccepts) {
    struct Case {
        const char* name;
        const char* typed;
        bool accepted;
    };
    // Case, surrounding blanks and a carriage return do not matter, but the whole line must be the
    // word: "y" is too short and "yes please" too long. End of input counts as a no.
    const Case cases[] = {
        {"yes", "yes\n", true},
        {"capitals and blanks", "  YES \r\n", true},
        {"no", "no\n", false},
        {"y alone", "y\n", false},
        {"empty line", "\n", false},
        {"end of input", "", false},
        {"yes inside a sentence", "yes please\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts Agree=0 back for each case. Without it the first yes would stay stored, and the
        // later "no" would exit with 0 as already accepted.
        WriteBytes(Settings_, kSettingsWithAnOrder);
        const TermsRun run = AcceptTerms(c.typed);
        EXPECT_EQ(run.code, c.accepted ? 0 : 1);
        EXPECT_EQ(Stored().Agree, c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(ReadBytes(Settings_), kSettingsWithAnOrder);
            EXPECT_NE(run.err.find("not accepted"), std::string::npos) << run.err;
        }
    }
}

// No settings file is written beforehand, so a missing file must count as terms not yet accepted,
// not as an error.
TEST_F(AcceptTermsTest, AFirstAcceptanceCreatesTheSettingsFile) {
    ASSERT_EQ(AcceptTerms("yes\n").code, 0);
    EXPECT_EQ(Stored().Agree, 1);
}

TEST_F(AcceptTermsTest, RefusesWithoutAskingWhenItCannotBeDoneProperly) {
    struct Case {
        const char* name;
        bool terminal;
        bool termsText;
        bool lockedByAnother;
        const char* reason;
    };
    // Each case breaks one condition and leaves the others met, so the reason on stderr can come
    // from that condition alone.
    const Case cases[] = {
        {"no terminal", false, true, false, "terminal"},
        {"no terms text", true, false, false, "were not found"},
        {"another instance runs", true, true, true, "Another kiboro is already running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Settings_, kSettingsWithAnOrder);
        if (!c.termsText) std::filesystem::remove(Dir_ / "bin" / Utf8Name(kTermsTextFile));
        // Lives for one round, through the command's run. The holder is in the same process as the
        // command, so two InstanceLock objects must exclude each other there too.
        InstanceLock other;
        if (c.lockedByAnother) {
            ASSERT_FALSE(other.Acquire(Settings_));
        }

        // A yes is waiting in the input, so exit 1 cannot come from the answer.
        const TermsRun run = AcceptTerms("yes\n", c.terminal);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out.find("TERMS OF USE"), std::string::npos) << "the terms were shown";
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one sentence: " << run.err;
        EXPECT_EQ(ReadBytes(Settings_), kSettingsWithAnOrder);
        // The second case removed the terms text; the next one needs it back, or it would fail for
        // the wrong reason.
        WriteBytes(Dir_ / "bin" / Utf8Name(kTermsTextFile), "TERMS OF USE\n");
    }
}

TEST_F(AcceptTermsTest, TermsAcceptedBeforeAreNotAskedAgain) {
    WriteBytes(Settings_, "[Setting]\r\nAgree=1\r\n");
    // With no input a question would meet end of input and exit with 1, so the 0 below shows that
    // nothing was asked.
    const TermsRun run = AcceptTerms("");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("already accepted"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("TERMS OF USE"), std::string::npos);
    EXPECT_EQ(ReadBytes(Settings_), "[Setting]\r\nAgree=1\r\n");
}

TEST_F(AcceptTermsTest, WrongArgumentsExitWithTwo) {
    std::istringstream in("yes\n");
    std::ostringstream out, err;
    // Exit 2 marks a wrong command line, apart from the 1 of a refusal. Terminal, terms text and a
    // typed yes are all there, so only the arguments are at fault.
    EXPECT_EQ(RunAcceptTermsCommand({"--json"}, HelpFolders(Dir_ / "bin"), true, in, out, err), 2);
    EXPECT_EQ(RunAcceptTermsCommand({"extra"}, HelpFolders(Dir_ / "bin"), true, in, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(Settings_));
}

// --- where the help texts are found ---

TEST(HelpTextsTest, AreFoundBesideTheProgramFirstThenInTheInstalledShareFolder) {
    const std::filesystem::path prefix =
        std::filesystem::temp_directory_path() / ("kiboro-help-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "kiboro");
    const std::filesystem::path installed = prefix / "share" / "kiboro" / Utf8Name(kUsageTextFile);
    WriteBytes(installed, "installed");
    // The list of folders is made once and used again after files are added below, so FindHelpText
    // has to look at the disk on each call.
    const std::vector<std::filesystem::path> folders = HelpFolders(prefix / "bin");
    ASSERT_TRUE(FindHelpText(folders, kUsageTextFile));
    EXPECT_EQ(ReadBytes(*FindHelpText(folders, kUsageTextFile)), "installed");
    EXPECT_FALSE(FindHelpText(folders, kTermsTextFile));

    // A folder of that name is no text.
    std::filesystem::create_directories(prefix / "bin" / Utf8Name(kTermsTextFile));
    EXPECT_FALSE(FindHelpText(folders, kTermsTextFile));

    // The usage text now exists in both places, and the one beside the program must win over the
    // installed one.
    WriteBytes(prefix / "bin" / Utf8Name(kUsageTextFile), "beside");
    EXPECT_EQ(ReadBytes(*FindHelpText(folders, kUsageTextFile)), "beside");
    std::filesystem::remove_all(prefix);
}

// `make run` starts the program in the build tree, where neither text was installed.
TEST(HelpTextsTest, TheBuiltProgramFindsBothTextsInTheBuildTree) {
    const std::vector<std::filesystem::path> folders =
        HelpFolders(std::filesystem::path(KIBORO_BINARY_DIR) / "src" / "app");
    for (const std::string_view name : {kUsageTextFile, kTermsTextFile}) {
        const std::optional<std::filesystem::path> found = FindHelpText(folders, name);
        ASSERT_TRUE(found) << name;
        // Compared with the source in res byte for byte, so an outdated copy in the build tree
        // fails as well as a missing one.
        EXPECT_EQ(ReadBytes(*found), ReadBytes(kSourceRes / Utf8Name(name))) << name;
    }
}

}  // namespace
}  // namespace kiboro::cli
