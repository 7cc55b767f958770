// The start of the programs that run the orders, the desktop application's and the headless
// runner's, on real files.
#include "cli/CommandStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kiboro::cli {
namespace {

class CommandStartTest : public testing::Test {
  protected:
    void SetUp() override {
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-start-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_);
        std::ofstream(Dir_ / "kiboro.dat", std::ios::binary) << "[Setting]\r\nAgree=1\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }

    // A new file as a store writes it beside the settings file.
    std::filesystem::path NewFile(const std::string& unique) {
        const auto path = Dir_ / (".kiboro.dat.new-" + unique);
        std::ofstream(path, std::ios::binary) << "[Setting]\r\nPassword=";
        return path;
    }

    // A new file as a receipt save writes it in the receipts folder.
    std::filesystem::path NewReceiptFile(const std::string& unique) {
        std::filesystem::create_directories(Dir_ / "receipts");
        const auto path = Dir_ / "receipts" / (".receipt-20270101T000000.000001Z-000.json.new-" + unique);
        std::ofstream(path, std::ios::binary) << "{\"id\":";
        return path;
    }

    std::vector<std::string> Args() const { return {"--settings", (Dir_ / "kiboro.dat").string()}; }

    // A start of a program that runs the orders.
    static core::Result<CommandStart, CommandFailure> Start(const std::vector<std::string>& args) {
        return StartCommand({.options = {kSettingsOption, kEndpointsOption}, .lock = LockUse::HeldAndSwept},
                            args);
    }

    std::filesystem::path Dir_;
};

TEST_F(CommandStartTest, StartRemovesTheNewFilesOfKilledStoresAndReceiptSaves) {
    const auto first = NewFile("k1lled");
    const auto second = NewFile("Killed");
    const auto receipt = NewReceiptFile("k1lled");
    const core::Result<CommandStart, CommandFailure> start = Start(Args());
    ASSERT_TRUE(start) << start.error().reason;
    EXPECT_TRUE(start->lock.Held());
    EXPECT_EQ(start->settingsPath, Dir_ / "kiboro.dat");
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_FALSE(std::filesystem::exists(receipt));
    EXPECT_TRUE(std::filesystem::exists(Dir_ / "kiboro.dat"));
}

// The running instance may be in the middle of a store or a receipt save: its new files are not
// leftovers.
TEST_F(CommandStartTest, SecondInstanceLeavesTheRunningOnesNewFilesAlone) {
    const core::Result<CommandStart, CommandFailure> running = Start(Args());
    ASSERT_TRUE(running) << running.error().reason;
    const auto storing = NewFile("w0rk1n");
    const auto saving = NewReceiptFile("w0rk1n");
    EXPECT_FALSE(Start(Args()));  // refused: the lock is held
    EXPECT_TRUE(std::filesystem::exists(storing));
    EXPECT_TRUE(std::filesystem::exists(saving));
}

// What a refusal hands the caller, who tells the user: the exit code, the sentence, and for a
// refused lock the settings file whose holder is asked to come forward.
TEST_F(CommandStartTest, RefusalsCarryTheirExitCodeReasonAndLock) {
    const std::string settings = (Dir_ / "kiboro.dat").string();
    const core::Result<CommandStart, CommandFailure> running = Start(Args());
    ASSERT_TRUE(running) << running.error().reason;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string reason;
        bool locked;
    };
    const Case cases[] = {
        {"unknown option", {"--json"}, 2, "Unknown option \"--json\"; see kiboro --help.", false},
        {"missing endpoints file",
         {"--settings", settings, "--endpoints", (Dir_ / "none.ini").string()},
         1,
         "Cannot read \"" + (Dir_ / "none.ini").string() + "\": no such file.",
         false},
        {"settings file in use",
         {"--settings", settings},
         1,
         "Another kiboro is already running on the settings file " + settings + ".",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Result<CommandStart, CommandFailure> refused = Start(c.args);
        ASSERT_FALSE(refused);
        EXPECT_EQ(ExitCode(refused.error()), c.exitCode);
        EXPECT_EQ(refused.error().reason, c.reason);
        EXPECT_EQ(refused.error().kind == CommandFailure::Kind::Locked, c.locked);
        EXPECT_EQ(refused.error().settingsPath,
                  c.locked ? std::filesystem::path(settings) : std::filesystem::path());
    }
}

}  // namespace
}  // namespace kiboro::cli
