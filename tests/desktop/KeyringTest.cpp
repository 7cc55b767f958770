// The password in the keyring, against GNOME Keyring's daemon on the test's own bus (see
// KeyringTestSupport.h): the member dialog's check box through the main window's menu, the desktop
// start, and kiboro --headless ordering from the simulator; real settings files throughout.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "KeyringTestSupport.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/PasswordScramble.h"
#include "desktop/KiboroDlg.h"
#include "dialogs/ControlId.h"
#include "dialogs/DialogTestSupport.h"
#include "dialogs/PasswordKeyring.h"
#include "dialogs/RakutenUserInfoDialog.h"
#include "order/OrderE2eSupport.h"
#include "qt/QtText.h"
#include "support/PrivateBus.h"
#include "support/SimTrust.h"

namespace kiboro {
namespace {

using testing_support::WithNextModalDialog;

constexpr int kWaitMs = 60'000;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
std::string Sjis(const char* utf8) { return FromQString(U(utf8)); }

// Outside ASCII: CP932 in memory and in the file, UTF-8 in the keyring.
constexpr char kPassword[] = "秘密-pass";

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> StoredSetting(const std::filesystem::path& file, const char* key) {
    return core::IniDocument::Parse(ReadBytes(file)).Get("Setting", key);
}

// The keyring account of member for the settings file: the file's absolute path and the member ID.
QString Account(const std::filesystem::path& file, const char* member) {
    return QString::fromStdString(std::filesystem::canonical(file).string()) + QLatin1Char('#') + U(member);
}

// The session bus of the test process, where its keyring daemon runs.
DesktopBus SessionBus() { return DesktopBus(DesktopBus::Kind::Session); }

// A keyring call of the product, waited for: the test may wait, the product never does.
template <typename Outcome, typename Call>
Outcome Waited(Call call) {
    QObject context;
    std::optional<Outcome> outcome;
    call(&context, [&](const Outcome& done) { outcome = done; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs))
        return KeyringError{core::KeyringFailure::Unavailable, QStringLiteral("the test gave up waiting")};
    return *outcome;
}

std::optional<KeyringError> WriteEntry(const std::filesystem::path& file, const std::string& member,
                                       const std::string& password) {
    return Waited<std::optional<KeyringError>>([&](QObject* context, PasswordKeyring::Done done) {
        PasswordKeyring(file, SessionBus()).Write(member, password, context, std::move(done));
    });
}

std::optional<KeyringError> RemoveEntry(const std::filesystem::path& file, const std::string& member) {
    return Waited<std::optional<KeyringError>>([&](QObject* context, PasswordKeyring::Done done) {
        PasswordKeyring(file, SessionBus()).Remove(member, context, std::move(done));
    });
}

QLineEdit* UserIdEdit(const QWidget* dialog) {
    return FindControl<QLineEdit>(dialog, CRakutenUserInfoDialog::kUserIdEdit);
}
QLineEdit* PasswordEdit(const QWidget* dialog) {
    return FindControl<QLineEdit>(dialog, CRakutenUserInfoDialog::kPasswordEdit);
}
QCheckBox* KeyringCheck(const QWidget* dialog) {
    return FindControl<QCheckBox>(dialog, CRakutenUserInfoDialog::kKeyringCheck);
}
QPushButton* Button(const QWidget* dialog, int id) { return FindControl<QPushButton>(dialog, id); }

// The text of every message box shown; each is closed with its OK button, as a person would.
class ShownMessages : public QObject {
  public:
    ShownMessages() { qApp->installEventFilter(this); }
    ~ShownMessages() override { qApp->removeEventFilter(this); }
    QStringList texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            texts << box->text();
            QMetaObject::invokeMethod(
                box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

enum class Trouble { NoService, Locked, NoEntry };

class KeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::TestKeyring::Installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        ASSERT_TRUE(Folder_.isValid());
        Path_ = std::filesystem::path(Folder_.path().toStdString()) / "kiboro.dat";
    }
    void TearDown() override { Window_.reset(); }

    // A settings file with the terms accepted and the member "member" whose password is kPassword:
    // in the file, or (inKeyring) in the keyring, which runs then (unless the entry is left out).
    void WriteSettings(bool inKeyring, bool writeEntry = true) {
        core::AppSettings settings;
        settings.Agree = 1;
        settings.UserID = "member";
        settings.Password = Sjis(kPassword);
        settings.PasswordInKeyring = inKeyring ? 1 : 0;
        const core::OrderTable table;
        ASSERT_FALSE(core::StoreSettings(Path_, core::StoreMode::FullRewrite, settings, table,
                                         core::FixedLayout(settings)));
        if (inKeyring && writeEntry) {
            ASSERT_FALSE(WriteEntry(Path_, settings.UserID, settings.Password));
        }
    }

    // What the file's Password key holds for kPassword kept there.
    static std::string ScrambledPassword() { return core::ScramblePassword(Sjis(kPassword)); }

    void Cause(Trouble trouble) {
        switch (trouble) {
            case Trouble::NoService:
                ASSERT_EQ(Keyring_.Stop(), "");
                break;
            case Trouble::Locked:
                ASSERT_EQ(Keyring_.Lock(), "");
                break;
            case Trouble::NoEntry:
                ASSERT_FALSE(RemoveEntry(Path_, "member"));
                break;
        }
    }

    // The window started on the settings file; unless told otherwise, once the keyring has given the
    // start what it asked for.
    void StartWindow(bool waitForKeyring = true) {
        DesktopContext context;
        context.SettingsPath = Path_;
        context.endpoints = core::DefaultEndpoints();
        context.orderWindow.endpoints = context.endpoints;
        context.clock = &Clock_;
        context.SessionBus = SessionBus();
        Window_ = std::make_unique<CkiboroDlg>(context);
        ASSERT_TRUE(Window_->Start());
        if (!waitForKeyring) return;
        // The start asks the keyring without waiting for it; what it has to say comes with the answer.
        const auto* start = Window_->findChild<KeyringPasswordAtStart*>();
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !start->PasswordAwaited(); }, kWaitMs));
        QCoreApplication::processEvents();
    }

    // Opens the member dialog from the window's menu and runs inDialog inside it; a dialog that is
    // still open then is cancelled.
    void InMemberDialog(std::function<void(QWidget*)> inDialog) {
        WithNextModalDialog([inDialog = std::move(inDialog)](QWidget* dialog) {
            inDialog(dialog);
            if (dialog->isVisible()) Button(dialog, kIdCancel)->click();
        });
        Window_->MenuCommand(command_ids::kUserInfo)->trigger();
    }

    std::string Messages() const { return Messages_.texts.join(U("\n")).toStdString(); }

    // OK, and the wait until the dialog has done with the keyring: closed, or open again with the
    // reason told.
    static void OkAndWait(QWidget* dialog) {
        Button(dialog, kIdOk)->click();
        const auto* memberDialog = qobject_cast<CRakutenUserInfoDialog*>(dialog);
        ASSERT_NE(memberDialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible() || !memberDialog->Busy(); }, kWaitMs));
    }

    static void ToggleKeyringAndOk(QWidget* dialog) {
        KeyringCheck(dialog)->click();
        OkAndWait(dialog);
    }

    QTemporaryDir Folder_;
    std::filesystem::path Path_;
    core::SystemClock Clock_;
    test::TestKeyring Keyring_;
    ShownMessages Messages_;
    std::unique_ptr<CkiboroDlg> Window_;
};

TEST_F(KeyringTest, CheckingTheBoxMovesThePasswordIntoTheKeyringWhereTheNextStartFindsIt) {
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(false);
    StartWindow();
    InMemberDialog([](QWidget* dialog) {
        EXPECT_FALSE(KeyringCheck(dialog)->isChecked());
        ToggleKeyringAndOk(dialog);
    });
    EXPECT_EQ(StoredSetting(Path_, "Password"), "");
    EXPECT_EQ(StoredSetting(Path_, "PasswordInKeyring"), "1");
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), kPassword);

    Window_.reset();
    StartWindow();
    EXPECT_EQ(Window_->Settings().Password, Sjis(kPassword));
    EXPECT_EQ(Window_->Settings().PasswordInKeyring, 1);
    EXPECT_TRUE(Messages_.texts.isEmpty()) << Messages();
}

TEST_F(KeyringTest, UncheckingMovesThePasswordBackIntoTheFileAndRemovesTheEntry) {
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(true);
    StartWindow();
    InMemberDialog([](QWidget* dialog) {
        EXPECT_TRUE(KeyringCheck(dialog)->isChecked());
        EXPECT_EQ(PasswordEdit(dialog)->text(), U(kPassword));
        ToggleKeyringAndOk(dialog);
    });
    EXPECT_EQ(StoredSetting(Path_, "Password"), ScrambledPassword());
    EXPECT_EQ(StoredSetting(Path_, "PasswordInKeyring"), "0");
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), std::nullopt);
    EXPECT_TRUE(Messages_.texts.isEmpty()) << Messages();
}

TEST_F(KeyringTest, WhileCheckedTheEntryFollowsTheMemberAndThePassword) {
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(true);
    StartWindow();
    InMemberDialog([](QWidget* dialog) {
        UserIdEdit(dialog)->setText(U("other"));
        PasswordEdit(dialog)->setText(U("other-pass"));
        OkAndWait(dialog);
    });
    EXPECT_EQ(StoredSetting(Path_, "UserID"), "other");
    EXPECT_EQ(StoredSetting(Path_, "Password"), "");
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "other")), "other-pass");
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), std::nullopt);

    InMemberDialog([](QWidget* dialog) {
        PasswordEdit(dialog)->setText(U("newer-pass"));
        OkAndWait(dialog);
    });
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "other")), "newer-pass");
    EXPECT_EQ(Window_->Settings().Password, "newer-pass");
    EXPECT_TRUE(Messages_.texts.isEmpty()) << Messages();
}

TEST_F(KeyringTest, MovingBackAfterAStartThatCouldNotReadTheKeyringKeepsItsPassword) {
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(true);
    ASSERT_EQ(Keyring_.Stop(), "");
    StartWindow();
    ASSERT_EQ(Messages_.texts.size(), 1);
    ASSERT_EQ(Keyring_.Start(), "");
    InMemberDialog([](QWidget* dialog) {
        EXPECT_TRUE(PasswordEdit(dialog)->text().isEmpty());
        ToggleKeyringAndOk(dialog);
    });
    EXPECT_EQ(StoredSetting(Path_, "Password"), ScrambledPassword());
    EXPECT_EQ(StoredSetting(Path_, "PasswordInKeyring"), "0");
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), std::nullopt);
    EXPECT_EQ(Messages_.texts.size(), 1) << Messages();
}

TEST_F(KeyringTest, UncheckingWhenTheFileCannotBeStoredKeepsTheEntryAndSaysSo) {
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(true);
    StartWindow();
    const QString account = Account(Path_, "member");
    // A folder in the settings file's place: no store can replace it.
    std::filesystem::remove(Path_);
    std::filesystem::create_directory(Path_);

    InMemberDialog([](QWidget* dialog) {
        ToggleKeyringAndOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
    });
    ASSERT_EQ(Messages_.texts.size(), 1);
    EXPECT_TRUE(Messages_.texts[0].startsWith(
        U("設定ファイルを保存できませんでした。パスワードはキーリングに残したままです。")))
        << Messages_.texts[0].toStdString();
    EXPECT_EQ(Keyring_.Lookup(account), kPassword);
    EXPECT_EQ(Window_->Settings().PasswordInKeyring, 1);
    EXPECT_EQ(Window_->Settings().Password, Sjis(kPassword));
}

// A Secret Service that takes the member dialog's call and never answers: the dialog shows it is
// busy while the scheduler's clock goes on ticking, four times a second.
TEST_F(KeyringTest, AKeyringThatNeverAnswersKeepsTheDialogBusyAndTheSchedulerGoing) {
    test::SilentSecretService secrets;
    ASSERT_EQ(secrets.Register(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                             QStringLiteral("silent-secrets"))),
              "");
    WriteSettings(true, false);
    StartWindow(false);
    QSignalSpy ticks(&Window_->Scheduler(), &order::QtScheduler::ClockTicked);

    InMemberDialog([&](QWidget* dialog) {
        auto* memberDialog = qobject_cast<CRakutenUserInfoDialog*>(dialog);
        ASSERT_NE(memberDialog, nullptr);
        KeyringCheck(dialog)->click();  // back into the file: the keyring is asked first
        Button(dialog, kIdOk)->click();
        EXPECT_TRUE(memberDialog->Busy());
        EXPECT_FALSE(Button(dialog, kIdCancel)->isEnabled());
        const qsizetype before = ticks.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= before + 8; }, 10'000)) << ticks.size();
        EXPECT_TRUE(memberDialog->Busy());
        EXPECT_GT(secrets.calls, 0) << "the keyring was never asked";
        memberDialog->done(QDialog::Rejected);
    });
    EXPECT_EQ(Window_->Settings().PasswordInKeyring, 1);
    EXPECT_TRUE(Messages_.texts.isEmpty()) << Messages();
}

// --- a start on a file the original platform wrote ---

struct SharedFileCase {
    const char* name;
    bool passwordInFile;         // the file's Password holds kPassword; else it is empty
    bool flagInFile;             // PasswordInKeyring=1 stands; else the key is gone
    const char* entry;           // the keyring's entry before the start
    bool locked;                 // the keyring is locked at the start
    const char* storedPassword;  // what a store writes into Password afterwards (clear; "": empty)
    const char* storedFlag;      // and into PasswordInKeyring
    const char* entryAfter;
    const char* told;  // how the one message begins; nullptr: none
};

const SharedFileCase kSharedFiles[] = {
    // A password written while PasswordInKeyring=1 stood is newer than the keyring's.
    {"PasswordWrittenWhileInKeyring", true, true, "older-pass", false, "", "1", kPassword, nullptr},
    {"PasswordWrittenWhileInKeyring_Locked", true, true, "older-pass", true, kPassword, "0", "older-pass",
     "キーリングがロックされているため、設定ファイルのパスワードをキーリングに移せませんでした。"},
    // A whole rewrite lost the key: the keyring's entry for this file and member is the password.
    {"KeyLostInAWholeRewrite", false, false, kPassword, false, "", "1", kPassword,
     "設定ファイルに「パスワードをキーリングに保存する」の設定がなかったため、"},
};

void PrintTo(const SharedFileCase& c, std::ostream* out) { *out << c.name; }

class KeyringSharedFileTest : public KeyringTest, public ::testing::WithParamInterface<SharedFileCase> {};

TEST_P(KeyringSharedFileTest, OrdersUseTheNewestPasswordAndStoresSayWhereItIs) {
    const SharedFileCase& c = GetParam();
    ASSERT_EQ(Keyring_.Start(), "");
    std::string file = "[Setting]\r\nAgree=1\r\nUserID=member\r\nPassword=" +
                       (c.passwordInFile ? ScrambledPassword() : std::string()) + "\r\n";
    if (c.flagInFile) file += "PasswordInKeyring=1\r\n";
    std::ofstream(Path_, std::ios::binary) << file;
    ASSERT_FALSE(WriteEntry(Path_, "member", Sjis(c.entry)));
    if (c.locked) {
        ASSERT_EQ(Keyring_.Lock(), "");
    }

    StartWindow(false);
    const int flagAfter = std::string(c.storedFlag) == "1" ? 1 : 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Window_->Settings().Password == Sjis(kPassword) &&
                   Window_->Settings().PasswordInKeyring == flagAfter &&
                   Messages_.texts.size() == (c.told ? 1 : 0);
        },
        kWaitMs))
        << Messages();
    Window_->Store(core::StoreMode::SettingsOnly);
    EXPECT_EQ(StoredSetting(Path_, "Password"),
              *c.storedPassword ? core::ScramblePassword(Sjis(c.storedPassword)) : std::string());
    EXPECT_EQ(StoredSetting(Path_, "PasswordInKeyring"), c.storedFlag);
    if (c.told) {
        EXPECT_TRUE(Messages_.texts[0].startsWith(U(c.told))) << Messages_.texts[0].toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages_.texts.size(), c.told ? 1 : 0) << "said more than once: " << Messages();
    if (c.locked) {
        ASSERT_EQ(Keyring_.Stop(), "");
        ASSERT_EQ(Keyring_.Start(), "");
    }
    EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), c.entryAfter);
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, KeyringSharedFileTest, ::testing::ValuesIn(kSharedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a keyring that cannot do what the dialog asks ---

struct DialogTroubleCase {
    const char* name;
    Trouble trouble;
    bool wasInKeyring;  // the check box starts checked and OK unchecks it; else the other way round
    const char* cause;  // how the message begins
    const char* outcome;
};

const DialogTroubleCase kDialogTroubles[] = {
    {"NoService_Storing", Trouble::NoService, false, "キーリングを利用できないため、",
     "パスワードをキーリングに保存できませんでした。"},
    {"Locked_Storing", Trouble::Locked, false, "キーリングがロックされているため、",
     "パスワードをキーリングに保存できませんでした。"},
    {"NoService_MovingBack", Trouble::NoService, true, "キーリングを利用できないため、",
     "パスワードはキーリングに残したままです。"},
    {"Locked_MovingBack", Trouble::Locked, true, "キーリングがロックされているため、",
     "パスワードはキーリングに残したままです。"},
};

class KeyringDialogTroubleTest : public KeyringTest,
                                 public ::testing::WithParamInterface<DialogTroubleCase> {};

TEST_P(KeyringDialogTroubleTest, TheDialogSaysSoStaysOpenAndNothingChanges) {
    const DialogTroubleCase& c = GetParam();
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(c.wasInKeyring);
    StartWindow();
    Cause(c.trouble);
    const std::string before = ReadBytes(Path_);

    InMemberDialog([](QWidget* dialog) {
        ToggleKeyringAndOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
    });
    ASSERT_EQ(Messages_.texts.size(), 1);
    EXPECT_TRUE(Messages_.texts[0].startsWith(U(c.cause))) << Messages_.texts[0].toStdString();
    EXPECT_TRUE(Messages_.texts[0].contains(U(c.outcome))) << Messages_.texts[0].toStdString();
    EXPECT_EQ(ReadBytes(Path_), before);
    EXPECT_EQ(Window_->Settings().PasswordInKeyring, c.wasInKeyring ? 1 : 0);
    EXPECT_EQ(Window_->Settings().Password, Sjis(kPassword));
    if (c.wasInKeyring) {
        // The entry is still there for the keyring's next start.
        ASSERT_EQ(Keyring_.Stop(), "");
        ASSERT_EQ(Keyring_.Start(), "");
        EXPECT_EQ(Keyring_.Lookup(Account(Path_, "member")), kPassword);
    }
}

INSTANTIATE_TEST_SUITE_P(Troubles, KeyringDialogTroubleTest, ::testing::ValuesIn(kDialogTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a start that cannot read the keyring ---

struct StartTroubleCase {
    const char* name;
    Trouble trouble;
    const char* cause;
};

const StartTroubleCase kStartTroubles[] = {
    {"NoService", Trouble::NoService, "キーリングを利用できないため、"},
    {"Locked", Trouble::Locked, "キーリングがロックされているため、"},
    {"NoEntry", Trouble::NoEntry, "キーリングにこの会員のパスワードがないため、"},
};

class KeyringStartTroubleTest : public KeyringTest, public ::testing::WithParamInterface<StartTroubleCase> {};

TEST_P(KeyringStartTroubleTest, TheWindowSaysSoOnceAndRunsWithoutPassword) {
    const StartTroubleCase& c = GetParam();
    ASSERT_EQ(Keyring_.Start(), "");
    WriteSettings(true);
    Cause(c.trouble);
    StartWindow();
    EXPECT_TRUE(Window_->isVisible());
    EXPECT_EQ(Window_->Settings().Password, "");
    ASSERT_EQ(Messages_.texts.size(), 1);
    EXPECT_TRUE(Messages_.texts[0].startsWith(U(c.cause))) << Messages_.texts[0].toStdString();
    EXPECT_TRUE(Messages_.texts[0].contains(U("パスワードなしで動作します。")))
        << Messages_.texts[0].toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages_.texts.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Troubles, KeyringStartTroubleTest, ::testing::ValuesIn(kStartTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- kiboro --headless ---

class KeyringHeadlessTest : public test::OrderE2eBase {
  protected:
    void SetUp() override {
        if (!test::TestKeyring::Installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        OrderE2eBase::SetUp();
        Settings_.Agree = 1;
        Settings_.PasswordInKeyring = 1;
    }

    // kiboro --headless on the settings file; its stderr collects in Output_.
    void StartHeadless() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!flags.contains(QStringLiteral("--ignore-certificate-errors-spki-list="))) {
            environment.insert(
                QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                flags + QLatin1Char(' ') + QString::fromStdString(test::SimCertificateTrustFlag()));
        }
        Process_.setProcessEnvironment(environment);
        Process_.start(QStringLiteral(KIBORO_BINARY_DIR "/src/app/kiboro"),
                       {QStringLiteral("--headless"), QStringLiteral("--settings"),
                        QString::fromStdString(SettingsPath_.string()), QStringLiteral("--endpoints"),
                        QString::fromStdString(Sim_.EndpointsPath().string())});
    }

    bool WaitForOutput(const char* text) {
        const auto seen = [&] {
            Output_ += Process_.readAllStandardError();
            return Output_.contains(text);
        };
        return QTest::qWaitFor([&] { return seen() || Process_.state() == QProcess::NotRunning; }, kWaitMs) &&
               seen();
    }

    int Stop() {
        Process_.terminate();
        EXPECT_TRUE(Process_.waitForFinished(kWaitMs));
        Output_ += Process_.readAllStandardError();
        return Process_.exitCode();
    }

    test::TestKeyring Keyring_;
    QProcess Process_;
    QByteArray Output_;
};

TEST_F(KeyringHeadlessTest, OrdersLogInWithTheKeyringsPassword) {
    ASSERT_EQ(Keyring_.Start(), "");
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
    WriteSettings();
    ASSERT_FALSE(WriteEntry(SettingsPath_, Settings_.UserID, Settings_.Password));
    ASSERT_EQ(StoredSetting(SettingsPath_, "Password"), "");

    StartHeadless();
    ASSERT_TRUE(WaitForOutput("result:")) << Output_.toStdString();
    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(Output_.contains("result: slot 1, ID 10000002: success")) << Output_.toStdString();
    EXPECT_FALSE(Output_.contains("keyring")) << Output_.toStdString();
    EXPECT_FALSE(Output_.contains(QByteArray::fromStdString(Settings_.Password)))
        << "the password was printed";
    ASSERT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_EQ(StoredSetting(SettingsPath_, "Password"), "");
    EXPECT_EQ(StoredSetting(SettingsPath_, "PasswordInKeyring"), "1");
}

TEST_F(KeyringHeadlessTest, WithoutAKeyringItSaysSoInOneLineAndRuns) {
    WriteSettings();
    StartHeadless();
    // The keyring is asked once the run has started, and answers when it does.
    ASSERT_TRUE(WaitForOutput("headless on")) << Output_.toStdString();
    ASSERT_TRUE(WaitForOutput("password not read from the keyring")) << Output_.toStdString();
    EXPECT_EQ(Stop(), 0);
    const QList<QByteArray> lines = Output_.split('\n');
    EXPECT_EQ(std::ranges::count_if(lines, [](const QByteArray& line) { return line.contains("keyring"); }),
              1)
        << Output_.toStdString();
    EXPECT_TRUE(Output_.contains("password not read from the keyring: no keyring is available"))
        << Output_.toStdString();
}

}  // namespace
}  // namespace kiboro
