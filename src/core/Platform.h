#pragma once
// The operating system's side of what the Qt-free layers need: files, the local time zone, the
// user the program runs as. One implementation file per platform (PlatformPosix.cpp); nothing
// else in the logic layers asks the operating system.

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/AtomicFile.h"

namespace kiboro::core::platform {

// A new file that replaces its target only on Commit; removed when destroyed uncommitted.
class NewFile : public ByteSink {
  public:
    // Letters and digits that CreateIn appends to the name prefix to make the name unique.
    static constexpr std::size_t kUniqueLength = 6;

    // Creates an empty file in folder, readable and writable by its owner only, named namePrefix
    // followed by kUniqueLength letters or digits; or says why it cannot.
    static Result<std::unique_ptr<NewFile>> CreateIn(const std::filesystem::path& folder,
                                                     const std::string& namePrefix);
    ~NewFile() override;
    MaybeError Write(std::string_view bytes) override;
    // Flushes the file to disk, closes it and renames it over target.
    MaybeError Commit(const std::filesystem::path& target);

  private:
    NewFile(int handle, std::filesystem::path path) : Handle_(handle), Path_(std::move(path)) {}
    int Handle_;
    std::filesystem::path Path_;
    bool Committed_ = false;
};

// Creates folder and any missing parents, each readable by its owner only.
MaybeError CreateFolderForOwner(const std::filesystem::path& folder);

// Full path of the running program file; empty when it cannot be found.
std::filesystem::path ExecutablePath();

// The calendar time of t in the local time zone; nullopt when it cannot be told.
std::optional<std::tm> LocalTime(std::time_t t);

// Whether the program runs with the system administrator's rights (root).
bool RunningAsAdministrator();

}  // namespace kiboro::core::platform
