#pragma once
// One program instance per settings file. Two instances on the same file would each run the
// scheduler, order the same entry twice and overwrite each other's stores; the second one to start
// therefore refuses. The lock is a file beside the settings file ("kiboro.dat.lock"), locked for
// the whole run and released by the system when the process ends, even when it crashes.

#include <filesystem>
#include <utility>

#include "core/Error.h"

namespace kiboro {

class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Hands the lock over, as the program start does to its caller; the one moved from holds none.
    InstanceLock(InstanceLock&& other) noexcept : Handle_(std::exchange(other.Handle_, -1)) {}
    InstanceLock& operator=(InstanceLock&&) = delete;

    // Takes the lock for settingsFile; the reason in one sentence when another instance holds it
    // or the lock file cannot be made.
    core::MaybeError Acquire(const std::filesystem::path& settingsFile);
    bool Held() const { return Handle_ >= 0; }

    static std::filesystem::path LockPath(const std::filesystem::path& settingsFile);

  private:
    int Handle_ = -1;
};

}  // namespace kiboro
