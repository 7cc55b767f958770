#pragma once
// Whole-file reading and crash-safe replacing of small files (the settings file, the order log).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::core {

// Takes the bytes of a new file, in order.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Writes all of bytes, or says why not.
    virtual MaybeError Write(std::string_view bytes) = 0;
};

// Lets a caller put its own sink in front of the new file's (tests use one that fails part-way).
using SinkFilter = std::function<std::unique_ptr<ByteSink>(ByteSink& file)>;

// Replaces path by a file holding content so that path always names either the old file or the
// complete new one: the new file is written beside it (readable and writable by its owner only),
// flushed to disk and renamed over the old one. Never deletes the old file first: the stock profile
// writer does, and a crash or a full disk in between loses everything. A missing folder is created
// (owner only). On failure the old file is left as it was and the new one removed.
MaybeError ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                                 const SinkFilter& filter = {});

// Removes the new files that stores of path left behind when they were killed mid-write: each is
// readable by its owner only and may hold the scrambled password, and nothing else ever removes
// it. Only regular files named exactly as ReplaceFileAtomically names them are removed. Call it only
// while no other store of path can be running (the instance lock held): a running store's new file
// looks the same. Failures to remove are ignored.
void RemoveLeftoverNewFiles(const std::filesystem::path& path);
// The same for a folder of files written whole whose names are not known in advance: removes the
// new files left behind by killed stores of every file of folder whose name isTarget accepts.
void RemoveLeftoverNewFilesIn(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& isTarget);

struct FileContents {
    bool exists = false;    // false: no file at path, which is no error
    bool tooLarge = false;  // the file holds more than the bytes asked for; bytes is then empty
    std::string bytes;
    MaybeError error;  // the path exists but cannot be read (no permission, a folder, ...)
};

// Stops reading as soon as more than maxBytes have come, so a file far larger than its kind ever is
// costs no more memory or time than one just too large.
FileContents ReadFileIfExists(const std::filesystem::path& path,
                              std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace kiboro::core
