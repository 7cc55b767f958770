#pragma once
// Real files for the core tests: a fresh folder per test, whole-file reads and writes, and a sink
// that fails part-way like a full disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/AtomicFile.h"

namespace kiboro::testing_files {

class TempDir {
  public:
    TempDir() {
        std::random_device seed;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Path_ = std::filesystem::temp_directory_path() /
                ("kiboro-" + std::string(info ? info->name() : "test") + "-" + std::to_string(seed()));
        std::filesystem::create_directories(Path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(Path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(Path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return Path_; }
    std::filesystem::path operator/(const std::string& name) const { return Path_ / name; }

    // Names of the entries in the folder, to see that no half-written file was left behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path Path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Fixture(const std::string& name) {
    return (std::filesystem::path(KIBORO_FIXTURES) / "settings" / name).string();
}

// Passes the first limit bytes on to the real file, then fails as a full disk would.
class FailingSink : public core::ByteSink {
  public:
    FailingSink(core::ByteSink& file, std::size_t limit) : File_(file), Left_(limit) {}
    core::MaybeError Write(std::string_view bytes) override {
        const std::size_t n = std::min(Left_, bytes.size());
        if (n > 0) {
            if (auto error = File_.Write(bytes.substr(0, n))) return error;
        }
        Left_ -= n;
        if (n < bytes.size()) return core::Error{"No space left on device."};
        return std::nullopt;
    }

  private:
    core::ByteSink& File_;
    std::size_t Left_;
};

inline core::SinkFilter FailAfter(std::size_t limit) {
    return [limit](core::ByteSink& file) { return std::make_unique<FailingSink>(file, limit); };
}

}  // namespace kiboro::testing_files
