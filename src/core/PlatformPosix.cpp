// POSIX side of the platform: owner-only files, fsync and rename, the program's own path, local time,
// the user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/Platform.h"

namespace kiboro::core::platform {
namespace {

Error Failure(const std::string& what, const std::filesystem::path& path, int error) {
    return Error{"Cannot " + what + " \"" + path.string() + "\": " + std::generic_category().message(error) +
                 "."};
}

}  // namespace

Result<std::unique_ptr<NewFile>> NewFile::CreateIn(const std::filesystem::path& folder,
                                                   const std::string& namePrefix) {
    const std::string pattern = (folder / (namePrefix + std::string(kUniqueLength, 'X'))).string();
    // mkostemp replaces the X's in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Mode 0600; not inherited by the browser processes the program starts.
    const int handle = mkostemp(name.data(), O_CLOEXEC);
    if (handle < 0) return Failure("create a file in", folder, errno);
    fchmod(handle, S_IRUSR | S_IWUSR);
    return std::unique_ptr<NewFile>(new NewFile(handle, std::filesystem::path(name.data())));
}

NewFile::~NewFile() {
    // Commit sets Handle_ to -1 once it has closed the file, so the descriptor is not closed
    // twice; after a failed Commit the new file is still removed here.
    if (Handle_ >= 0) close(Handle_);
    if (!Committed_) unlink(Path_.c_str());
}

MaybeError NewFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes; the loop goes on with the rest, and tries again
        // when a signal interrupts it.
        const ssize_t n = write(Handle_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure("write", Path_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

MaybeError NewFile::Commit(const std::filesystem::path& target) {
    // The contents must reach the disk before the rename, or a power cut could leave the target's
    // name on an incomplete file.
    if (fsync(Handle_) != 0) return Failure("write", Path_, errno);
    const int closed = close(Handle_);
    Handle_ = -1;
    if (closed != 0) return Failure("write", Path_, errno);
    if (rename(Path_.c_str(), target.c_str()) != 0) return Failure("replace", target, errno);
    // From here Path_ no longer names the file, so the destructor must not unlink it.
    Committed_ = true;
    // The rename itself reaches the disk only with the folder; a failure here loses nothing.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return std::nullopt;
}

MaybeError CreateFolderForOwner(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
    // mkdir makes one level only, so missing parents come first. The root is its own parent, which
    // ends the recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto error = CreateFolderForOwner(folder.parent_path())) return error;
    }
    // EEXIST is no failure: another process may create the folder after the check above.
    if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return Failure("create the folder", folder, errno);
    return std::nullopt;
}

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    // Linux keeps this link to the running program's file.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::optional<std::tm> LocalTime(std::time_t t) {
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return local;
}

// The effective user counts, so a program started through set-user-ID root is included.
bool RunningAsAdministrator() { return geteuid() == 0; }

}  // namespace kiboro::core::platform
