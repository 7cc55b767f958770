/*
 * Checks that an InstanceLock keeps a second one off the same settings file, leaves other settings
 * files free and lets go when it is destroyed. Both holders live in one process, so the refusal
 * has to work between objects too.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli/InstanceLock.h"

namespace kiboro {
namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    InstanceLockTest() {
        // Tests in one process share this folder name, so the destructor's removal is what gives
        // the next one an empty folder.
        Dir_ = std::filesystem::temp_directory_path() / ("kiboro-lock-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir_);
    }
    ~InstanceLockTest() override { std::filesystem::remove_all(Dir_); }
    std::filesystem::path Dir_;
};

TEST_F(InstanceLockTest, SecondInstanceOnTheSameFileRefusesUntilTheFirstEnds) {
    const auto settings = Dir_ / "kiboro.dat";
    // Held by pointer so that the lock can be destroyed in mid-test.
    auto first = std::make_unique<InstanceLock>();
    ASSERT_FALSE(first->Acquire(settings).has_value());

    InstanceLock second;
    const core::MaybeError refused = second.Acquire(settings);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->reason.find("already running"), std::string::npos) << refused->reason;
    EXPECT_FALSE(second.Held());

    InstanceLock other;  // another settings file is another instance's business
    EXPECT_FALSE(other.Acquire(Dir_ / "other.dat").has_value());

    first.reset();
    // A refused lock object can try again.
    EXPECT_FALSE(second.Acquire(settings).has_value());
    // The lock file must be readable and writable by its owner alone, mode 0600.
    EXPECT_EQ(
        std::filesystem::status(InstanceLock::LockPath(settings)).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(InstanceLockTest, MissingFolderIsAnErrorWithAReason) {
    InstanceLock lock;
    const core::MaybeError error = lock.Acquire(Dir_ / "no-such-folder" / "kiboro.dat");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->reason.find("lock file"), std::string::npos) << error->reason;
}

}  // namespace
}  // namespace kiboro
