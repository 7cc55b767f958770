// The start shared by the desktop application and the headless runner, on real files.
#include "app/ProgramStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kiboro {
namespace {

class ProgramStartTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-start-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "kiboro.dat", std::ios::binary) << "[Setting]\r\nAgree=1\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A new file as a store writes it beside the settings file.
    std::filesystem::path NewFile(const std::string& unique) {
        const auto path = dir_ / (".kiboro.dat.new-" + unique);
        std::ofstream(path, std::ios::binary) << "[Setting]\r\nPassword=";
        return path;
    }

    std::vector<std::string> Args() const { return {"--settings", (dir_ / "kiboro.dat").string()}; }

    std::filesystem::path dir_;
};

TEST_F(ProgramStartTest, StartRemovesTheNewFilesOfKilledStores) {
    const auto first = NewFile("k1lled");
    const auto second = NewFile("Killed");
    ProgramStart start;
    ASSERT_FALSE(PrepareProgramStart(Args(), start).has_value());
    EXPECT_TRUE(start.lock.Held());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "kiboro.dat"));
}

// The running instance may be in the middle of a store: its new file is not a leftover.
TEST_F(ProgramStartTest, SecondInstanceLeavesTheRunningOnesNewFileAlone) {
    ProgramStart running;
    ASSERT_FALSE(PrepareProgramStart(Args(), running).has_value());
    const auto storing = NewFile("w0rk1n");
    ProgramStart second;
    EXPECT_TRUE(PrepareProgramStart(Args(), second).has_value());  // refused: the lock is held
    EXPECT_TRUE(std::filesystem::exists(storing));
}

}  // namespace
}  // namespace kiboro
