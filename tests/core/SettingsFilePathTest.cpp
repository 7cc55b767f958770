/*
 * Checks the order in which the path of the settings file is chosen: a given path, an existing
 * kiboro.dat beside the program, the XDG folder, .config under the home folder, and last the
 * program's own folder.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "core/SettingsFilePath.h"

namespace kiboro::core {
namespace {

using testing_files::TempDir;
using testing_files::WriteBytes;

TEST(SettingsFilePath, ChoiceInOrder) {
    TempDir dir;
    const auto exe = dir / "bin";
    std::filesystem::create_directory(exe);
    const std::filesystem::path given = "/somewhere/given.dat";

    EXPECT_EQ(ChooseSettingsFilePath(given, exe, "/xdg", "/home/u"), given);
    EXPECT_EQ(ChooseSettingsFilePath(std::nullopt, exe, "/xdg", "/home/u"), "/xdg/kiboro/kiboro.dat");
    EXPECT_EQ(ChooseSettingsFilePath(std::nullopt, exe, "", "/home/u"), "/home/u/.config/kiboro/kiboro.dat");
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    EXPECT_EQ(ChooseSettingsFilePath(std::nullopt, exe, "rel", "/home/u"),
              "/home/u/.config/kiboro/kiboro.dat");
    // With neither folder known, the path beside the program is the answer although no file is
    // there yet.
    EXPECT_EQ(ChooseSettingsFilePath(std::nullopt, exe, "", ""), exe / "kiboro.dat");

    // Portable use: a kiboro.dat beside the program wins over the configuration folder.
    WriteBytes(exe / "kiboro.dat", "");
    // Only the empty file is new since the same call gave /xdg/kiboro/kiboro.dat, so its existence
    // decides.
    EXPECT_EQ(ChooseSettingsFilePath(std::nullopt, exe, "/xdg", "/home/u"), exe / "kiboro.dat");
    EXPECT_EQ(ChooseSettingsFilePath(given, exe, "/xdg", "/home/u"), given);
}

TEST(SettingsFilePath, GivenFileIsTakenAsItStandsAndNothingIsCreated) {
    TempDir dir;
    EXPECT_EQ(SettingsFilePath(dir / "sub" / "x.dat"), dir / "sub" / "x.dat");
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

}  // namespace
}  // namespace kiboro::core
