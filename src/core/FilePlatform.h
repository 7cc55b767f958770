#pragma once
// The operating system's side of file handling; one implementation file per platform.

#include <filesystem>
#include <memory>
#include <string>

#include "core/AtomicFile.h"

namespace kiboro::platform {

// A new file that replaces its target only on Commit; removed when destroyed uncommitted.
class NewFile : public ByteSink {
  public:
    // Letters and digits that CreateIn appends to the name prefix to make the name unique.
    static constexpr std::size_t kUniqueLength = 6;

    // Creates an empty file in folder, readable and writable by its owner only, named namePrefix
    // followed by kUniqueLength letters or digits.
    static std::unique_ptr<NewFile> CreateIn(const std::filesystem::path& folder,
                                             const std::string& namePrefix, MaybeError& error);
    ~NewFile() override;
    MaybeError Write(std::string_view bytes) override;
    // Flushes the file to disk, closes it and renames it over target.
    MaybeError Commit(const std::filesystem::path& target);

  private:
    NewFile(int handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    int handle_;
    std::filesystem::path path_;
    bool committed_ = false;
};

// Creates folder and any missing parents, each readable by its owner only.
MaybeError CreateFolderForOwner(const std::filesystem::path& folder);

// Full path of the running program file; empty when it cannot be found.
std::filesystem::path ExecutablePath();

}  // namespace kiboro::platform
