/*
 * Runs the list command inside the test process and compares its exit code and both output streams
 * with exact texts. The fixture supplies a new folder and Japan's time zone, and the settings
 * files come from the fixtures or are written byte by byte. Together the tests fix the JSON and
 * table forms, the refusals, and the rule that listing leaves the disk as it was. The last tests
 * call the option parser directly, with option sets that the list command itself does not use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "cli/CommandLine.h"
#include "cli/ListCommand.h"
#include "support/JapanTimeZone.h"

namespace kiboro::cli {

using core::Result;

namespace {

// KIBORO_FIXTURES is a macro that the build has to define as the fixtures folder.
std::string Fixture(const std::string& name) {
    return (std::filesystem::path(KIBORO_FIXTURES) / "settings" / name).string();
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ListRun {
    int code;
    std::string out;
    std::string err;
};

ListRun List(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunListCommand(args, out, err);
    return {code, out.str(), err.str()};
}

class ListCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-list-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Dir_);
    }
    void TearDown() override { std::filesystem::remove_all(Dir_); }
    std::filesystem::path Dir_;

  private:
    // Built with the fixture, before SetUp, and kept until the test ends. The expected local times
    // depend on it: 1798761600 is midnight UTC on 2027/01/01 and is listed as 09:00:00.
    test::JapanTimeZone Zone_;
};

TEST_F(ListCommandTest, JsonHasOneObjectPerOrderWithUtf8Texts) {
    const ListRun run = List({"--json", "--settings", Fixture("full.dat")});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "[\n"
        "{\"slot\":0,\"id\":\"shop-a:10000001\",\"url\":\"https://item.localhost/shop-a/10000001/\","
        "\"name\":\"商品 A\",\"shopUrl\":\"https://item.localhost/shop-a/\",\"shopName\":\"ショップ\","
        "\"price\":\"1,980円\",\"orderTime\":1798761600,\"orderTimeLocal\":\"2027/01/01 09:00:00\","
        "\"orderCnt\":2,\"status\":\"\",\"options\":[{\"type\":\"select\",\"name\":\"color\",\"value\":"
        "\"赤\"},"
        "{\"type\":\"radio\",\"name\":\"size\",\"value\":\"L\"}]},\n"
        "{\"slot\":1,\"id\":\"shop-b:2\",\"url\":\"https://item.localhost/shop-b/2/\",\"name\":\"B\","
        "\"shopUrl\":\"\",\"shopName\":\"\",\"price\":\"\",\"orderTime\":1798761660,"
        "\"orderTimeLocal\":\"2027/01/01 09:01:00\",\"orderCnt\":1,\"status\":\"自動注文が成功しました\","
        "\"options\":[]}\n"
        "]\n");
}

TEST_F(ListCommandTest, JsonEscapesQuotesBackslashesAndControlCharacters) {
    std::ofstream(Dir_ / "k.dat", std::ios::binary) << "[1]\r\nID=a\"b\\c\r\nName=tab\there\x01\r\n";
    const ListRun run = List({"--json", "--settings=" + (Dir_ / "k.dat").string()});
    EXPECT_NE(run.out.find("\"id\":\"a\\\"b\\\\c\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"name\":\"tab\\there\\u0001\""), std::string::npos) << run.out;
}

TEST_F(ListCommandTest, TextTableInSlotOrder) {
    const ListRun run = List({"--settings", Fixture("full.dat")});
    EXPECT_EQ(run.code, 0);
    // Columns are padded by width on the terminal, not by bytes or characters: the 11 full-width
    // characters of the second status take 22 columns, and two spaces follow before the name.
    EXPECT_EQ(run.out,
              "SLOT  ORDER TIME           QTY  ID               STATUS                  NAME\n"
              "0     2027/01/01 09:00:00  2    shop-a:10000001                          商品 A\n"
              "1     2027/01/01 09:01:00  1    shop-b:2         自動注文が成功しました  B\n");
}

// A name read from a page can hold terminal controls: the table shows them as escapes (and is
// aligned on what it shows), so listing can neither retitle nor clear the terminal. The JSON form
// escapes them its own way and is unaffected.
TEST_F(ListCommandTest, TextTableShowsTerminalControlsAsEscapes) {
    // The texts are Shift_JIS bytes. In the status, 0x82 opens a two-byte character that the
    // escape byte cannot complete, so it becomes "?" and the escape byte must still be shown, not
    // swallowed.
    std::ofstream(Dir_ / "k.dat", std::ios::binary)
        << "[1]\r\nID=id\x7f\r\nStatus=\x82\x1b!\r\nName=\x1b]0;owned\x07\x8f\xa4\x95\x69\x1b[2J\r\n";
    const ListRun text = List({"--settings", (Dir_ / "k.dat").string()});
    EXPECT_EQ(text.code, 0);
    // The section gives no time or quantity, so the row shows time 0, which is 09:00 in Japan, and
    // a quantity of 1. Section 1 is listed as slot 0.
    EXPECT_EQ(text.out,
              "SLOT  ORDER TIME           QTY  ID      STATUS  NAME\n"
              "0     1970/01/01 09:00:00  1    id\\x7F  ?\\x1B!  \\x1B]0;owned\\x07商品\\x1B[2J\n");

    const ListRun json = List({"--json", "--settings", (Dir_ / "k.dat").string()});
    EXPECT_NE(json.out.find("\"name\":\"\\u001b]0;owned\\u0007商品\\u001b[2J\""), std::string::npos)
        << json.out;
}

// A settings file that does not exist counts as an empty list, not as an error. The table form
// then prints nothing, not even its heading, while JSON still prints a valid empty array. Listing
// must not create the file.
TEST_F(ListCommandTest, MissingFileListsNothing) {
    const auto file = Dir_ / "none.dat";
    EXPECT_EQ(List({"--settings", file.string()}).out, "");
    const ListRun json = List({"--json", "--settings", file.string()});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ListCommandTest, UnreadablePathIsOneSentenceAndExitOne) {
    const ListRun run = List({"--settings", Dir_.string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kiboro list: Cannot read \"" + Dir_.string() + "\": it is a folder, not a file.\n");
}

TEST_F(ListCommandTest, NeverWritesTheFile) {
    // Works on a copy, so that a failure cannot damage the fixture.
    std::filesystem::copy_file(Fixture("section-gap.dat"), Dir_ / "k.dat");
    const auto before = std::filesystem::last_write_time(Dir_ / "k.dat");
    EXPECT_EQ(List({"--json", "--settings", (Dir_ / "k.dat").string()}).code, 0);
    EXPECT_EQ(ReadBytes(Dir_ / "k.dat"), ReadBytes(Fixture("section-gap.dat")));
    // Catches a rewrite with identical bytes, which the comparison above would let through.
    EXPECT_EQ(std::filesystem::last_write_time(Dir_ / "k.dat"), before);
    // The copy must be the folder's one entry: a lock file or a temporary file left beside it
    // would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir_), std::filesystem::directory_iterator()),
              1);
}

struct BadArgs {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

class ListArgumentsTest : public testing::TestWithParam<BadArgs> {};

TEST_P(ListArgumentsTest, RefusedWithAReason) {
    const ListRun run = List(GetParam().args);
    // Wrong arguments end with 2, unlike a settings file that cannot be read, which ends with 1.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kiboro list: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListArgumentsTest,
    testing::Values(BadArgs{"UnknownOption", {"--jsn"}, "Unknown option \"--jsn\"; see kiboro --help."},
                    BadArgs{
                        "SettingsWithoutFile", {"--settings"}, "The option --settings needs a file name."},
                    BadArgs{"FlagWithValue", {"--json=yes"}, "The option --json takes no value."},
                    BadArgs{"StrayArgument", {"extra"}, "Unexpected argument \"extra\"; see kiboro --help."}),
    [](const testing::TestParamInfo<BadArgs>& info) { return std::string(info.param.name); });

TEST(CommandLineOptions, ValuesPositionalsAndEndpoints) {
    // Mixes both ways of giving a value, "--endpoints e.ini" and "--settings=s.dat", and repeats
    // --json, which must be recorded once.
    const Result<Options> options =
        ParseOptions({"URL", "--endpoints", "e.ini", "--json", "--settings=s.dat", "--json"},
                     {"--json", kSettingsOption, kEndpointsOption}, 1);
    ASSERT_TRUE(options) << options.error().reason;
    EXPECT_EQ(options->positional, std::vector<std::string>{"URL"});
    EXPECT_EQ(options->endpointsFile, std::filesystem::path("e.ini"));
    EXPECT_EQ(options->settingsFile, std::filesystem::path("s.dat"));
    EXPECT_EQ(options->flags, std::vector<std::string>{"--json"});

    // Parsing records the file name without opening it, so the missing file first shows up here.
    const Result<core::Endpoints> missing = EndpointsFor(*options);  // e.ini does not exist
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().reason.find("e.ini"), std::string::npos) << missing.error().reason;
    // Without an endpoints file in the options, the built-in endpoints are used.
    const Result<core::Endpoints> built = EndpointsFor(Options{});
    ASSERT_TRUE(built) << built.error().reason;
    EXPECT_EQ(built->ItemHost, core::DefaultEndpoints().ItemHost);
}

// Options declared with a trailing "=" take a value, in either form, as often as given.
TEST(CommandLineOptions, ValueOptionsKeepEveryValueInOrder) {
    // Only the first "=" of an argument separates name from value, so "--choose=color=赤" yields
    // "color=赤". In the separate form the whole next argument is the value, "size=M".
    const Result<Options> options =
        ParseOptions({"URL", "--choose", "size=M", "--at=2027/01/01 09:00:00", "--choose=color=赤"},
                     {"--at=", "--choose="}, 1);
    ASSERT_TRUE(options) << options.error().reason;
    EXPECT_EQ(options->ValuesOf("--choose"), (std::vector<std::string>{"size=M", "color=赤"}));
    EXPECT_EQ(options->ValuesOf("--at"), std::vector<std::string>{"2027/01/01 09:00:00"});
    // Asking for an option that was not given returns an empty list, not an error.
    EXPECT_TRUE(options->ValuesOf("--item").empty());

    const Result<Options> missing = ParseOptions({"--at"}, {"--at="});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason, "The option --at needs a value.");
    // An option is accepted only where the caller declares it: even --settings, which other
    // commands take, is unknown here.
    const Result<Options> undeclared = ParseOptions({"--settings", "s.dat"}, {"--at="});
    ASSERT_FALSE(undeclared);
    EXPECT_EQ(undeclared.error().reason, "Unknown option \"--settings\"; see kiboro --help.");
}

}  // namespace
}  // namespace kiboro::cli
