/*
 * Checks what an interrupted atomic replacement leaves on disk and which leftovers the cleanup
 * takes away. A child process is killed in the middle of a write, after which the parent looks at
 * the old file and the partial new one, then runs the cleanup. A table of file names and kinds
 * then marks the limits of that cleanup, because it deletes files in a folder that holds others
 * too. Each test works in a temporary folder of its own.
 */
#include "core/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/PasswordScramble.h"

namespace kiboro::core {
namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

// Passes the first piece on to the new file, then the process is killed as by a power cut or kill -9.
class KilledAfterFirstPiece : public ByteSink {
  public:
    explicit KilledAfterFirstPiece(ByteSink& file) : File_(file) {}
    MaybeError Write(std::string_view bytes) override {
        // A failed write returns without the kill; the child then reaches _exit(0) and the
        // parent's check for SIGKILL fails, so a write error cannot pass for the kill.
        if (auto error = File_.Write(bytes)) return error;
        // SIGKILL cannot be caught, so no destructor or error path gets to remove the new file.
        std::raise(SIGKILL);
        return std::nullopt;
    }

  private:
    ByteSink& File_;
};

TEST(LeftoverNewFiles, StoreKilledMidWriteLeavesItsNewFileUntilRemoved) {
    TempDir dir;
    const auto settings = dir / "kiboro.dat";
    WriteBytes(settings, "[Setting]\r\nAgree=1\r\n");
    // Larger than one piece, so the kill comes in the middle of the file.
    const std::string content = "[Setting]\r\nAgree=1\r\nPassword=" + ScramblePassword("secret") + "\r\n" +
                                std::string(200 * 1024, ';');

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never returns: the sink kills the process.
        (void)ReplaceFileAtomically(
            settings, content, [](ByteSink& file) { return std::make_unique<KilledAfterFirstPiece>(file); });
        // Reached only if the kill did not happen. _exit skips destructors and exit handlers, so
        // the child cannot clean up what belongs to the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::vector<std::string> left = dir.Entries();
    ASSERT_EQ(left.size(), 2u);
    // The indexes rely on the entries being in name order, where the leading dot puts the new file
    // before "kiboro.dat".
    ASSERT_EQ(left[1], "kiboro.dat");
    const auto leftover = dir / left[0];
    EXPECT_EQ(left[0].rfind(".kiboro.dat.new-", 0), 0u) << left[0];
    struct stat st {};
    ASSERT_EQ(stat(leftover.c_str(), &st), 0);
    // The mask drops the file type bits. Only the owner may read the leftover, since it already
    // holds the scrambled password, as the next check shows.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadBytes(leftover).find(ScramblePassword("secret")), std::string::npos);

    RemoveLeftoverNewFiles(settings);

    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kiboro.dat"});
    EXPECT_EQ(ReadBytes(settings), "[Setting]\r\nAgree=1\r\n");
}

enum class Entry { File, Folder, Link };

struct NameCase {
    const char* name;
    const char* entry;
    Entry kind;
    bool removed;
};

// GoogleTest finds this by its name and signature and prints the case's name in place of its raw
// bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class LeftoverNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(LeftoverNameTest, OnlyTheSettingsFilesOwnNewFilesAreRemoved) {
    const NameCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "kiboro.dat", "[Setting]\r\n");
    WriteBytes(dir / "target.txt", "kept");
    switch (c.kind) {
        case Entry::File:
            WriteBytes(dir / c.entry, "partial");
            break;
        case Entry::Folder:
            std::filesystem::create_directory(dir / c.entry);
            break;
        case Entry::Link:
            std::filesystem::create_symlink(dir / "target.txt", dir / c.entry);
            break;
    }

    RemoveLeftoverNewFiles(dir / "kiboro.dat");

    // symlink_status looks at the entry itself; a check that follows links would report on
    // target.txt instead.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir / c.entry)), !c.removed);
    EXPECT_EQ(ReadBytes(dir / "kiboro.dat"), "[Setting]\r\n");
    EXPECT_EQ(ReadBytes(dir / "target.txt"), "kept");
}

// The unique part must be six letters or digits: aZ09xY is removed, while five, seven or a dot
// among them keep the file. "folder" and "linked" have six letters as well, so those two names fit
// and only the kind of entry saves them.
INSTANTIATE_TEST_SUITE_P(
    Names, LeftoverNameTest,
    testing::Values(NameCase{"NewFileOfThisSettingsFile", ".kiboro.dat.new-aZ09xY", Entry::File, true},
                    NameCase{"NewFileOfAnotherSettingsFile", ".other.dat.new-aZ09xY", Entry::File, false},
                    NameCase{"WithoutTheLeadingDot", "kiboro.dat.new-aZ09xY", Entry::File, false},
                    NameCase{"UniquePartTooShort", ".kiboro.dat.new-aZ09x", Entry::File, false},
                    NameCase{"UniquePartTooLong", ".kiboro.dat.new-aZ09xYz", Entry::File, false},
                    NameCase{"UniquePartWithAPunctuationMark", ".kiboro.dat.new-aZ.9xY", Entry::File, false},
                    NameCase{"TheLockFile", "kiboro.dat.lock", Entry::File, false},
                    NameCase{"TheOrderLog", "kiboro.log", Entry::File, false},
                    NameCase{"FolderNamedLikeANewFile", ".kiboro.dat.new-folder", Entry::Folder, false},
                    NameCase{"LinkNamedLikeANewFile", ".kiboro.dat.new-linked", Entry::Link, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the cleanup has to return normally and must not create the folder it was asked to look in.
TEST(LeftoverNewFiles, MissingFolderIsNoError) {
    TempDir dir;
    RemoveLeftoverNewFiles(dir / "none" / "kiboro.dat");
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace kiboro::core
