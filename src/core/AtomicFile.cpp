#include "core/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/Platform.h"

namespace kiboro {
namespace {

// Written in pieces, so a sink can fail part-way through a large file as a real disk would.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// The name prefix of the new file of a store of path; the platform makes the rest of the name unique.
std::string NewFilePrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".new-";
}

bool IsNewFileName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + platform::NewFile::kUniqueLength || !name.starts_with(prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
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
    for (std::size_t at = 0; at < content.size(); at += kChunk) {
        if (auto failed = sink.Write(content.substr(at, kChunk))) return failed;
    }
    return file.Commit(path);
}

void RemoveLeftoverNewFiles(const std::filesystem::path& path) {
    const std::string prefix = NewFilePrefix(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(FolderOf(path), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        // symlink_status: a link is never followed, and never removed either.
        if (!IsNewFileName(it->path().filename().string(), prefix) ||
            !std::filesystem::is_regular_file(it->symlink_status(ignored))) {
            continue;
        }
        std::filesystem::remove(it->path(), ignored);
    }
}

FileContents ReadFileIfExists(const std::filesystem::path& path, std::size_t maxBytes) {
    FileContents result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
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
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno != 0 ? errno : EACCES;
        result.error = Error{"Cannot read " + quoted + ": " + std::generic_category().message(error) + "."};
        return result;
    }
    std::string bytes;
    char chunk[kChunk];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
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

}  // namespace kiboro
