// The password at the start, over real settings files as the original platform and kiboro leave
// them and a keyring that holds no entry for the member, the file's password or an older one: the
// password orders log in with and what a store writes, before the keyring answers and after.

#include "core/PasswordAtStart.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "TestFiles.h"
#include "core/AppSettings.h"
#include "core/IniFile.h"
#include "core/PasswordScramble.h"

namespace kiboro::core {
namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

constexpr char kCurrent[] = "pw-current";  // the newest password
constexpr char kStale[] = "pw-stale";      // a password the member used before

enum class Entry { None, Same, Stale };  // the keyring's entry for this file and member
enum class FilePassword { Empty, Set };  // Set: kCurrent
enum class Flag { Off, On, Missing };    // PasswordInKeyring=0, =1, or no such key

// What orders log in with, and what a store writes into Password (unscrambled) and
// PasswordInKeyring (nullptr: the key is not written).
struct Seen {
    const char* password;
    const char* storedPassword;
    const char* storedFlag;
};

struct StartCase {
    const char* name;
    Entry entry;
    FilePassword file;
    Flag flag;
    KeyringRequest request;
    Seen before;  // until the keyring answers
    Seen after;
    Entry entryAfter;
    PasswordNotice notice;
    bool storeNow;
};

using enum Entry;
using enum FilePassword;
using enum Flag;
using Request = KeyringRequest;
using Notice = PasswordNotice;

// clang-format off
const StartCase kCases[] = {
    // PasswordInKeyring=0: the file alone, whatever the keyring holds.
    {"Off_Empty_NoEntry",  None,  Empty, Off, Request::None, {"", "", "0"}, {"", "", "0"}, None, Notice::None, false},
    {"Off_Empty_Same",     Same,  Empty, Off, Request::None, {"", "", "0"}, {"", "", "0"}, Same, Notice::None, false},
    {"Off_Empty_Stale",    Stale, Empty, Off, Request::None, {"", "", "0"}, {"", "", "0"}, Stale, Notice::None, false},
    {"Off_Set_NoEntry",    None,  Set, Off, Request::None, {kCurrent, kCurrent, "0"}, {kCurrent, kCurrent, "0"}, None, Notice::None, false},
    {"Off_Set_Same",       Same,  Set, Off, Request::None, {kCurrent, kCurrent, "0"}, {kCurrent, kCurrent, "0"}, Same, Notice::None, false},
    {"Off_Set_Stale",      Stale, Set, Off, Request::None, {kCurrent, kCurrent, "0"}, {kCurrent, kCurrent, "0"}, Stale, Notice::None, false},
    // PasswordInKeyring=1 and an empty file: the keyring's entry, whichever it is.
    {"On_Empty_NoEntry",   None,  Empty, On, Request::Read, {"", "", "1"}, {"", "", "1"}, None, Notice::NotRead, false},
    {"On_Empty_Same",      Same,  Empty, On, Request::Read, {"", "", "1"}, {kCurrent, "", "1"}, Same, Notice::None, false},
    {"On_Empty_Stale",     Stale, Empty, On, Request::Read, {"", "", "1"}, {kStale, "", "1"}, Stale, Notice::None, false},
    // PasswordInKeyring=1 and a password the original platform wrote: it wins and moves into the
    // keyring; until then it stays in the file.
    {"On_Set_NoEntry",     None,  Set, On, Request::Write, {kCurrent, kCurrent, "0"}, {kCurrent, "", "1"}, Same, Notice::None, true},
    {"On_Set_Same",        Same,  Set, On, Request::Write, {kCurrent, kCurrent, "0"}, {kCurrent, "", "1"}, Same, Notice::None, true},
    {"On_Set_Stale",       Stale, Set, On, Request::Write, {kCurrent, kCurrent, "0"}, {kCurrent, "", "1"}, Same, Notice::None, true},
    // No key: a file the original platform rewrote whole, or one that never had the keyring.
    {"Missing_Empty_NoEntry", None,  Empty, Missing, Request::Read, {"", "", nullptr}, {"", "", nullptr}, None, Notice::None, false},
    {"Missing_Empty_Same",    Same,  Empty, Missing, Request::Read, {"", "", nullptr}, {kCurrent, "", "1"}, Same, Notice::FlagRestored, true},
    {"Missing_Empty_Stale",   Stale, Empty, Missing, Request::Read, {"", "", nullptr}, {kStale, "", "1"}, Stale, Notice::FlagRestored, true},
    {"Missing_Set_NoEntry",   None,  Set, Missing, Request::None, {kCurrent, kCurrent, nullptr}, {kCurrent, kCurrent, nullptr}, None, Notice::None, false},
    {"Missing_Set_Same",      Same,  Set, Missing, Request::None, {kCurrent, kCurrent, nullptr}, {kCurrent, kCurrent, nullptr}, Same, Notice::None, false},
    {"Missing_Set_Stale",     Stale, Set, Missing, Request::None, {kCurrent, kCurrent, nullptr}, {kCurrent, kCurrent, nullptr}, Stale, Notice::None, false},
};
// clang-format on

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

std::optional<std::string> EntryText(Entry entry) {
    switch (entry) {
        case None:
            return std::nullopt;
        case Same:
            return kCurrent;
        case Stale:
            return kStale;
    }
    return std::nullopt;
}

// A settings file of member "member" as the start finds it.
void WriteFile(const std::filesystem::path& file, FilePassword password, Flag flag) {
    std::string bytes = "[Setting]\r\nAgree=1\r\nUserID=member\r\nPassword=" +
                        (password == Set ? ScramblePassword(kCurrent) : std::string()) + "\r\n";
    if (flag != Missing) bytes += std::string("PasswordInKeyring=") + (flag == On ? "1" : "0") + "\r\n";
    WriteBytes(file, bytes);
}

// What a store of settings writes over a copy of the file as the start found it.
void ExpectStored(const TempDir& dir, const std::string& found, AppSettings settings, const Seen& seen) {
    const std::filesystem::path copy = dir / "stored.dat";
    WriteBytes(copy, found);
    const OrderTable table;
    ASSERT_FALSE(StoreSettings(copy, StoreMode::SettingsOnly, settings, table, FixedLayout(settings)));
    const IniDocument stored = IniDocument::Parse(ReadBytes(copy));
    EXPECT_EQ(stored.Get("Setting", "Password"),
              *seen.storedPassword ? ScramblePassword(seen.storedPassword) : std::string());
    EXPECT_EQ(stored.Get("Setting", "PasswordInKeyring"),
              seen.storedFlag ? std::optional<std::string>(seen.storedFlag) : std::nullopt);
}

// Writes the settings file of the case into dir and loads it into settings; returns the file as
// written.
std::string WriteAndLoad(const TempDir& dir, FilePassword password, Flag flag, AppSettings& settings) {
    const std::filesystem::path file = dir / "kiboro.dat";
    WriteFile(file, password, flag);
    OrderTable table;
    EXPECT_FALSE(LoadSettings(file, settings, table));
    return ReadBytes(file);
}

class PasswordAtStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(PasswordAtStartTest, OrdersAndStoresUseTheNewestPasswordAndTheKeyringEndsWithIt) {
    const StartCase& c = GetParam();
    TempDir dir;
    AppSettings settings;
    const std::string found = WriteAndLoad(dir, c.file, c.flag, settings);

    const KeyringRequest request = PasswordRequestAtStart(settings);
    EXPECT_EQ(request, c.request);
    {
        SCOPED_TRACE("before the keyring answers");
        EXPECT_EQ(settings.Password, c.before.password);
        ExpectStored(dir, found, settings, c.before);
    }

    // The keyring, doing what it is asked.
    std::optional<std::string> entry = EntryText(c.entry);
    Result<std::string, KeyringFailure> answer = KeyringFailure::NotFound;
    if (request == KeyringRequest::Read && entry) answer = *entry;
    if (request == KeyringRequest::Write) answer = *(entry = settings.Password);

    const PasswordSettled settled = SettlePasswordAtStart(settings, request, answer);
    EXPECT_EQ(settled.notice, c.notice);
    EXPECT_EQ(settled.storeNow, c.storeNow);
    SCOPED_TRACE("after the keyring answered");
    EXPECT_EQ(settings.Password, c.after.password);
    ExpectStored(dir, found, settings, c.after);
    EXPECT_EQ(entry, EntryText(c.entryAfter));
}

INSTANTIATE_TEST_SUITE_P(Files, PasswordAtStartTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A keyring that cannot do what it is asked: the password stays where the file has it, and the
// notice says so only where the file says the keyring holds it.
struct FailureCase {
    const char* name;
    FilePassword file;
    Flag flag;
    KeyringFailure failure;
    Seen after;
    PasswordNotice notice;
};

// clang-format off
const FailureCase kFailures[] = {
    {"MoveRefused_Unavailable", Set, On, KeyringFailure::Unavailable, {kCurrent, kCurrent, "0"}, Notice::NotMoved},
    {"MoveRefused_Locked",      Set, On, KeyringFailure::Locked,      {kCurrent, kCurrent, "0"}, Notice::NotMoved},
    {"ReadRefused_Unavailable", Empty, On, KeyringFailure::Unavailable, {"", "", "1"}, Notice::NotRead},
    {"ReadRefused_Locked",      Empty, On, KeyringFailure::Locked,      {"", "", "1"}, Notice::NotRead},
    // Without the key a keyring that cannot be asked says nothing of this file.
    {"FlagLost_Unavailable", Empty, Missing, KeyringFailure::Unavailable, {"", "", nullptr}, Notice::None},
    {"FlagLost_Locked",      Empty, Missing, KeyringFailure::Locked,      {"", "", nullptr}, Notice::None},
};
// clang-format on

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class PasswordAtStartFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PasswordAtStartFailureTest, ThePasswordStaysWhereTheFileHasIt) {
    const FailureCase& c = GetParam();
    TempDir dir;
    AppSettings settings;
    const std::string found = WriteAndLoad(dir, c.file, c.flag, settings);

    const KeyringRequest request = PasswordRequestAtStart(settings);
    ASSERT_NE(request, KeyringRequest::None);
    const PasswordSettled settled = SettlePasswordAtStart(settings, request, c.failure);
    EXPECT_EQ(settled.notice, c.notice);
    EXPECT_FALSE(settled.storeNow);
    EXPECT_EQ(settings.Password, c.after.password);
    ExpectStored(dir, found, settings, c.after);
}

INSTANTIATE_TEST_SUITE_P(Failures, PasswordAtStartFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a member ID there is no entry to ask for; a password in the file stays there.
TEST(PasswordAtStartWithoutMember, AskNothingAndKeepTheFilesPassword) {
    AppSettings settings;
    settings.PasswordInKeyring = 1;
    settings.PasswordInKeyringInFile = true;
    EXPECT_EQ(PasswordRequestAtStart(settings), KeyringRequest::None);
    EXPECT_EQ(settings.PasswordInKeyring, 1);

    settings.Password = kCurrent;
    EXPECT_EQ(PasswordRequestAtStart(settings), KeyringRequest::None);
    EXPECT_EQ(settings.PasswordInKeyring, 0) << "a store would drop the file's password";
}

}  // namespace
}  // namespace kiboro::core
