// `kiboro receipts` as a user runs it: the built program over receipt files the store wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Receipt.h"
#include "support/ProgramRun.h"

namespace kiboro {

using core::Receipt;

namespace {

using test::ProgramRun;
using test::ReadBytes;

// The save time is passed in as a fixed value, so the order of the receipts does not hang on how
// fast the test runs. It counts from midnight UTC on 2027/01/01.
std::chrono::system_clock::time_point At(int second) {
    return std::chrono::sys_days{std::chrono::year{2027} / 1 / 1} + std::chrono::seconds(second);
}

class ReceiptsCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folder, which TearDown removes with everything in it.
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-receipts-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_);
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    // No test here writes this file: its path alone leads the program and the tests to the same
    // receipt folder.
    std::filesystem::path SettingsFile() const { return Dir_ / "kiboro.dat"; }
    std::filesystem::path Folder() const { return core::ReceiptFolder(SettingsFile()); }

    // Runs kiboro with the arguments in Japan's time zone.
    ProgramRun Kiboro(const std::vector<std::string>& args) const {
        // In a POSIX TZ value the sign is reversed: JST-9 lies nine hours ahead of UTC, which
        // turns 1798761600 into 09:00:00.
        return test::RunKiboro(args, Dir_, "TZ=JST-9");
    }

    std::filesystem::path Save(const Receipt& receipt, int second) const {
        const core::Result<std::filesystem::path> saved =
            core::SaveReceipt(Folder(), receipt, std::nullopt, At(second));
        // A failed save marks the test as failed but lets it run on, with an empty path in place
        // of the file's.
        EXPECT_TRUE(saved) << saved.error().reason;
        return saved ? *saved : std::filesystem::path();
    }

    std::filesystem::path Dir_;
};

Receipt Succeeded() {
    Receipt r;
    r.id = "shop-a:10000001";
    r.url = "https://item.localhost/shop-a/10000001/";
    r.orderTime = 1798761600;  // 2027/01/01 09:00:00 in Japan
    r.clock = core::ReceiptClock{"ntp.localhost:123", 0.012, 0.03};
    r.corrected = true;
    r.waitReturnedMs = 0.01;
    r.submittedMs = 0.4;
    r.pages = {{1, r.url, -30000}, {6, "https://basket.localhost/done", 950.25}};
    r.result = core::ReceiptResult::Success;
    return r;
}

// Leaves result, clock and submittedMs at their defaults, which have to read as "failure", "clock
// unknown" and "not submitted".
Receipt Failed() {
    Receipt r;
    r.id = "shop-b:2\x1b[2J";  // taken from a page: a terminal control must not reach the terminal
    r.url = "https://item.localhost/shop-b/2/";
    r.orderTime = 1798761660;
    r.reason = "time limit";
    return r;
}

TEST_F(ReceiptsCommandTest, NewestFirstAsLinesOrAsTheStoredJson) {
    const auto older = Save(Succeeded(), 1);
    const auto newer = Save(Failed(), 2);
    // Written at the start after a kill: nothing of the run is known, its form may have gone out.
    Receipt interrupted = Succeeded();
    interrupted.clock.reset();
    interrupted.waitReturnedMs.reset();
    interrupted.submittedMs.reset();
    interrupted.pages.clear();
    interrupted.result = core::ReceiptResult::Failure;
    // This reason changes how a missing submittedMs is told: "submission unknown", where the
    // receipt with "time limit" says "not submitted".
    interrupted.reason = "interrupted";
    const auto newest = Save(interrupted, 3);

    const ProgramRun text = Kiboro({"receipts", "--settings", SettingsFile().string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The order follows the save time and not the order time: the receipt saved at second 3 has
    // order time 09:00:00, yet stands above the one saved at second 2 with 09:01:00.
    EXPECT_EQ(
        text.out,
        "2027/01/01 09:00:00  shop-a:10000001  failure (interrupted)  submission unknown  clock unknown\n"
        "2027/01/01 09:01:00  shop-b:2\\x1B[2J  failure (time limit)  not submitted  clock unknown\n"
        "2027/01/01 09:00:00  shop-a:10000001  success  submitted +0.4 ms  clock +0.012 s\n");

    // Passes the settings path in the "--settings=" form, so that both ways of writing the option
    // are run.
    const ProgramRun json = Kiboro({"receipts", "--json", "--settings=" + SettingsFile().string()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // Each file holds one object and a line end.
    const auto object = [](const std::filesystem::path& file) {
        std::string bytes = ReadBytes(file);
        EXPECT_EQ(bytes.back(), '\n');
        bytes.pop_back();
        return bytes;
    };
    EXPECT_EQ(json.out, "[\n" + object(newest) + ",\n" + object(newer) + ",\n" + object(older) + "\n]\n");
}

// A run over app pages tells its add press in place of the item form, its result may be unconfirmed,
// and the order number the completion page told follows (taken from a page: escaped).
TEST_F(ReceiptsCommandTest, AppRunsTellTheirAddPressAndOrderNumber) {
    // Starts from the successful item run and clears what belongs to the item form. The clock
    // stays, so the line still ends in "clock +0.012 s".
    Receipt unconfirmed = Succeeded();
    unconfirmed.submittedMs.reset();
    unconfirmed.pages.clear();
    unconfirmed.design = core::ReceiptDesign::App;
    unconfirmed.addedMs = 0.5;
    unconfirmed.finalPressedMs = 250;
    unconfirmed.result = core::ReceiptResult::Unconfirmed;
    unconfirmed.reason = "no completion";
    Receipt ordered = unconfirmed;
    ordered.result = core::ReceiptResult::Success;
    ordered.reason.clear();
    // Holds an escape sequence for a terminal's title. Its two control bytes must come out as the
    // visible text \x1B and \x07, with the characters between them unchanged.
    ordered.orderNumber = "123456-20270101-0000000001\x1b]0;x\x07";
    // Without addedMs the line says "not added", the counterpart of "not submitted" for an item
    // form.
    Receipt neverAdded = unconfirmed;
    neverAdded.addedMs.reset();
    neverAdded.finalPressedMs.reset();
    neverAdded.clock.reset();
    neverAdded.result = core::ReceiptResult::Failure;
    neverAdded.reason = "time limit";
    Save(unconfirmed, 1);
    Save(ordered, 2);
    Save(neverAdded, 3);

    const ProgramRun text = Kiboro({"receipts", "--settings", SettingsFile().string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(
        text.out,
        "2027/01/01 09:00:00  shop-a:10000001  failure (time limit)  not added  clock unknown\n"
        "2027/01/01 09:00:00  shop-a:10000001  success  added +0.5 ms  clock +0.012 s  "
        "order 123456-20270101-0000000001\\x1B]0;x\\x07\n"
        "2027/01/01 09:00:00  shop-a:10000001  unconfirmed (no completion)  added +0.5 ms  clock +0.012 s\n");
}

TEST_F(ReceiptsCommandTest, ADamagedFileIsSkippedWithOneLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
    };
    // Well-formed but padded past the size no receipt reaches: only the size refuses it.
    std::string oversized = core::ReceiptJson(Failed());
    // Spaces after the object are still valid JSON, and the length is exactly one byte over the
    // limit, so the parser would have no reason to refuse it.
    oversized.resize(core::kReceiptMaxBytes + 1, ' ');
    const Case cases[] = {
        {"cut short", "{\"id\":\"shop-b:2\",", "Not well-formed JSON."},
        {"too large", oversized,
         "it is larger than " + std::to_string(core::kReceiptMaxBytes) + " bytes, which no receipt is."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no receipts, or the damaged file of the case before would add a
        // second line to stderr.
        std::filesystem::remove_all(Folder());
        Save(Succeeded(), 1);
        const auto damaged = Save(Failed(), 2);
        // Overwrites a file that the store itself named, so the program finds it as a receipt and
        // only the content is wrong. The temporary stream closes at the end of the statement,
        // before the program reads the file.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << c.bytes;

        for (const bool json : {false, true}) {
            SCOPED_TRACE(json ? "json" : "text");
            std::vector<std::string> args = {"receipts", "--settings", SettingsFile().string()};
            if (json) args.emplace_back("--json");
            const ProgramRun run = Kiboro(args);
            // A damaged receipt is no failure of the command: the notice goes to stderr, and
            // stdout holds just the readable receipt, so the JSON stays well-formed.
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, "kiboro receipts: skipped: The receipt \"" + damaged.string() +
                                   "\" is damaged: " + c.why + "\n");
            if (json) {
                EXPECT_EQ(run.out, "[\n" + core::ReceiptJson(Succeeded()) + "\n]\n");
            } else {
                EXPECT_EQ(
                    run.out,
                    "2027/01/01 09:00:00  shop-a:10000001  success  submitted +0.4 ms  clock +0.012 s\n");
            }
        }
    }
}

TEST_F(ReceiptsCommandTest, NoReceiptsPrintNothingOrAnEmptyList) {
    const ProgramRun text = Kiboro({"receipts", "--settings", SettingsFile().string()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "");
    const ProgramRun json = Kiboro({"receipts", "--json", "--settings", SettingsFile().string()});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_FALSE(std::filesystem::exists(Folder()));  // reading creates nothing
}

TEST_F(ReceiptsCommandTest, UnreadableFolderAndWrongArguments) {
    // A regular file at the folder's path makes the listing fail, unlike a missing folder, which
    // counts as no receipts.
    std::ofstream(Folder()) << "a file where the folder belongs";
    const ProgramRun unreadable = Kiboro({"receipts", "--settings", SettingsFile().string()});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "kiboro receipts: Cannot read the receipts in \"" + Folder().string() +
                                  "\": it is not a folder.\n");

    const ProgramRun wrong = Kiboro({"receipts", "--jsn"});
    // Wrong arguments end with 2, a folder that cannot be read with 1, so a calling script can
    // tell them apart.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "kiboro receipts: Unknown option \"--jsn\"; see kiboro --help.\n");
}

}  // namespace
}  // namespace kiboro
