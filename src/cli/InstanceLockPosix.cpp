// The instance lock on POSIX systems: flock on an owner-only lock file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InstanceLock.h"

namespace kiboro {

std::filesystem::path InstanceLock::LockPath(const std::filesystem::path& settingsFile) {
    std::filesystem::path lock = settingsFile;
    lock += ".lock";
    return lock;
}

InstanceLock::~InstanceLock() {
    // The file stays: removing it would let a third instance lock a new file while a second one
    // still holds the old one open.
    if (Handle_ >= 0) ::close(Handle_);
}

core::MaybeError InstanceLock::Acquire(const std::filesystem::path& settingsFile) {
    if (Handle_ >= 0) return std::nullopt;
    const std::filesystem::path path = LockPath(settingsFile);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return core::Error{"Cannot create the lock file " + path.string() + ": " + std::strerror(errno) +
                           "."};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return core::Error{"Another kiboro is already running on the settings file " +
                               settingsFile.string() + "."};
        }
        return core::Error{"Cannot lock " + path.string() + ": " + std::strerror(error) + "."};
    }
    Handle_ = fd;
    return std::nullopt;
}

}  // namespace kiboro
