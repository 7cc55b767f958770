/*
 * Replaces files by way of a new file in the same folder, clears away new files that unfinished
 * stores left, and reads files whole. A store creates the new file under a recognisable name,
 * writes the content through an optional filter and commits only when all writes have succeeded.
 * The cleanup takes such names apart again to find the target, so NewFilePrefix and NewFileTarget
 * must agree on the pattern. Reading is separate and reports its outcome through the fields of
 * FileContents.
 */
#include "core/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/Platform.h"

namespace kiboro::core {
namespace {

// Written in pieces, so a sink can fail part-way through a large file as a real disk would.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

constexpr std::string_view kNewFileMark = ".new-";

// The name prefix of the new file of a store of path; the platform makes the rest of the name unique.
std::string NewFilePrefix(const std::filesystem::path& path) {
    // For "data/a.ini" this gives ".a.ini.new-".
    return "." + path.filename().string() + std::string(kNewFileMark);
}

// The name of the file whose store made the new file name ("." + target + ".new-" + unique part),
// or nothing when name is no new file's.
std::optional<std::string_view> NewFileTarget(std::string_view name) {
    constexpr std::size_t kUnique = platform::NewFile::kUniqueLength;
    // The shortest name that passes has an empty target; the check also keeps the substr calls
    // below in range.
    if (name.size() < 1 + kNewFileMark.size() + kUnique || !name.starts_with('.')) return std::nullopt;
    const std::string_view unique = name.substr(name.size() - kUnique);
    // Drops the leading dot and the unique part: ".a.ini.new-" plus that part leaves "a.ini.new-",
    // and the result is "a.ini". The result points into name, which must outlive it.
    const std::string_view rest = name.substr(1, name.size() - kUnique - 1);
    if (!rest.ends_with(kNewFileMark) || !std::all_of(unique.begin(), unique.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        }))
        return std::nullopt;
    return rest.substr(0, rest.size() - kNewFileMark.size());
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    // A bare file name has an empty parent path; "." stands for the current folder.
    return path.has_parent_path() ? path.parent_path() : ".";
}

}  // namespace

MaybeError ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                                 const SinkFilter& filter) {
    const std::filesystem::path folder = FolderOf(path);
    if (auto error = platform::CreateFolderForOwner(folder)) return error;
    Result<std::unique_ptr<platform::NewFile>> created =
        platform::NewFile::CreateIn(folder, NewFilePrefix(path));
    if (!created) return created.error();
    platform::NewFile& file = **created;
    std::unique_ptr<ByteSink> filtered = filter ? filter(file) : nullptr;
    ByteSink& sink = filtered ? *filtered : file;
    // 100 KiB goes out as 65536 and then 36864 bytes. Empty content skips the loop and still
    // commits an empty file.
    for (std::size_t at = 0; at < content.size(); at += kChunk) {
        if (auto failed = sink.Write(content.substr(at, kChunk))) return failed;
    }
    // Commits the file itself, not the filter's sink, which must have passed on its bytes by the
    // end of its last Write.
    return file.Commit(path);
}

// The new file of a store still under way matches too, so this must not run beside one.
void RemoveLeftoverNewFiles(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    RemoveLeftoverNewFilesIn(FolderOf(path), [&name](std::string_view target) { return target == name; });
}

void RemoveLeftoverNewFilesIn(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& isTarget) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<std::string_view> target = NewFileTarget(name);
        std::error_code ignored;
        // symlink_status: a link is never followed, and never removed either.
        if (!target || !isTarget(*target) || !std::filesystem::is_regular_file(it->symlink_status(ignored)))
            continue;
        std::filesystem::remove(it->path(), ignored);
    }
}

FileContents ReadFileIfExists(const std::filesystem::path& path, std::size_t maxBytes) {
    FileContents result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, which may be set for a missing file as well; a missing file is no error
    // here.
    if (status.type() == std::filesystem::file_type::not_found) return result;
    result.exists = true;
    const std::string quoted = "\"" + path.string() + "\"";
    if (ec) {
        result.error = Error{"Cannot read " + quoted + ": " + ec.message() + "."};
        return result;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        result.error = Error{"Cannot read " + quoted + ": it is a folder, not a file."};
        return result;
    }
    // A device or a pipe could be read forever.
    if (status.type() != std::filesystem::file_type::regular) {
        result.error = Error{"Cannot read " + quoted + ": it is not a regular file."};
        return result;
    }
    // The stream need not set errno when opening fails, so an old value is cleared and EACCES
    // fills in for none.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno != 0 ? errno : EACCES;
        result.error = Error{"Cannot read " + quoted + ": " + std::generic_category().message(error) + "."};
        return result;
    }
    std::string bytes;
    char chunk[kChunk];
    // The last, short read fails but still delivers bytes: 70000 bytes arrive as 65536 and 4464,
    // and the next read gives 0.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Exactly maxBytes is still accepted. Beyond it bytes stays empty and error unset, so only
        // tooLarge tells this from an empty file.
        if (bytes.size() > maxBytes) {
            result.tooLarge = true;
            return result;
        }
    }
    if (in.bad()) {
        result.error = Error{"Cannot read " + quoted + ": input/output error."};
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace kiboro::core
