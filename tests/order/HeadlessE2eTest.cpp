// kiboro --headless as a process of its own against the simulator: event lines, the stored
// settings file, a clean stop on SIGTERM (also in the middle of an order), a start again after a
// kill in the middle of an order, one instance per settings file, no run before the terms of use
// are accepted with kiboro accept-terms, and what it tells the desktop over private D-Bus daemons:
// notifications (--notify) and the sleep inhibitor, none of which holds up an order when its bus or
// service hangs.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "OrderE2eSupport.h"
#include "PrivateBus.h"
#include "SimAppPages.h"
#include "SimPages.h"
#include "browser/webengine/SignedInProfile.h"
#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "core/Receipt.h"
#include "order/SignedInCheck.h"

namespace kiboro::test {

using core::FormatLocalTime;
using core::OrderItem;
using core::OrderTable;

namespace {

const QString kKiboro = QStringLiteral(KIBORO_BINARY_DIR "/src/app/kiboro");

class Headless : public OrderE2eBase {
  protected:
    void SetUp() override {
        OrderE2eBase::SetUp();
        Settings_.Agree = 1;
        Env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env_.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // No run reaches the machine's own logind: a test that wants a system bus gives its own.
        Env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), NoBusAddress());
    }

    std::unique_ptr<QProcess> Start(const QStringList& extraArgs = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Env_);
        process->start(kKiboro, QStringList{QStringLiteral("--headless"), QStringLiteral("--settings"),
                                            QString::fromStdString(SettingsPath_.string()),
                                            QStringLiteral("--endpoints"),
                                            QString::fromStdString(Sim_.EndpointsPath().string())} +
                                    extraArgs);
        return process;
    }

    // The first order's status as the settings file holds it.
    std::string StoredStatus() const {
        core::AppSettings stored;
        OrderTable storedTable;
        EXPECT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable));
        return storedTable.Item(0).Status;
    }

    // A bus address where no daemon listens.
    QString NoBusAddress() const {
        return QStringLiteral("unix:path=") + QString::fromStdString((Dir_ / "no-bus").string());
    }

    // Collects the process's stderr until it holds text (or the process ends, or a minute passes).
    static bool WaitForLine(QProcess& process, QByteArray& seen, const char* text) {
        QEventLoop loop;
        const auto read = [&] {
            seen += process.readAllStandardError();
            if (seen.contains(text)) loop.quit();
        };
        const auto c1 = QObject::connect(&process, &QProcess::readyReadStandardError, read);
        const auto c2 = QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        seen += process.readAllStandardError();
        if (!seen.contains(text) && process.state() != QProcess::NotRunning) loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        seen += process.readAllStandardError();
        return seen.contains(text);
    }

    static int Stop(QProcess& process, QByteArray& seen) {
        process.terminate();  // SIGTERM
        EXPECT_TRUE(process.waitForFinished(60'000));
        seen += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    // A private bus for kiboro's session bus with a fake notification service on it.
    void UsePrivateSessionBus() {
        ASSERT_EQ(SessionBus_.Start(), "");
        ASSERT_EQ(Notifications_.Register(SessionBus_.Connect(QStringLiteral("fake-notifications"))), "");
        Env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), SessionBus_.Address());
    }

    QProcessEnvironment Env_ = QProcessEnvironment::systemEnvironment();
    test::PrivateBus SessionBus_;
    test::FakeNotificationService Notifications_;
};

TEST_F(Headless, OrdersStoresTheResultAndKeepsEveryOtherValue) {
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3, 4));
    OrderItem later = Order("item", "/sim-shop/option-item/", "10000001", 3600);
    later.OptionCount = 2;
    later.Options[0] = core::ItemOption{"select", "size", "M", {}, {}};
    later.Options[1] = core::ItemOption{"radio", "color", Sjis("白"), {}, {}};
    later.Status = Sjis("メモ");
    Table_.AddItem(later);
    Settings_.TopFlg = 1;
    Settings_.MainRect = core::Rect{11, 22, 333, 444};
    Settings_.OrderWindowRect = core::Rect{55, 66, 777, 888};
    Settings_.ColumnWidths = {101, 202, 33, 404};
    WriteSettings();
    Sim_.SetClockOffset(0.5);  // this PC's clock is half a second behind the time server's

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    const std::string out = seen.toStdString();
    for (const char* line :
         {"order due: slot 1, ID 10000002", "order window started at http://affiliate.localhost",
          "page state 2 (basket)", "page state 4 (delivery and payment)", "page state 6 (completion)",
          "clock offset +0.5 s, delay +0", "warning: this PC's clock is behind the time server's by 0.5 s",
          "result: slot 1, ID 10000002: success, submitted +", " ms after the second, clock offset +0.5 s",
          "stopping on SIGTERM"}) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << out;
    }
    EXPECT_EQ(out.find("test-pass"), std::string::npos) << "the password was printed";
    ASSERT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_EQ(Sim_.Commits()[0].TextOf("units"), "4");

    core::AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    const OrderItem& kept = storedTable.Item(1);
    EXPECT_EQ(kept.Status, later.Status);
    EXPECT_EQ(kept.OrderTime, later.OrderTime);
    ASSERT_EQ(kept.OptionCount, 2);
    EXPECT_EQ(kept.Options[1].Value, Sjis("白"));
    EXPECT_EQ(stored.UserID, "test-user");
    EXPECT_EQ(stored.Password, "test-pass");
    EXPECT_EQ(stored.TopFlg, 1);
    EXPECT_EQ(stored.UseQuickOrder, 0);
    EXPECT_EQ(stored.MainRect, Settings_.MainRect);
    EXPECT_EQ(stored.OrderWindowRect, Settings_.OrderWindowRect);
    EXPECT_EQ(stored.ColumnWidths, Settings_.ColumnWidths);
}

TEST_F(Headless, SigtermDuringAnOrderEndsItAsAStoredFailure) {
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 20));
    WriteSettings();

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "order window started")) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    EXPECT_NE(seen.indexOf("result: slot 1, ID 10000002: failure, not submitted, clock offset +"), -1)
        << seen.toStdString();
    EXPECT_TRUE(BasketForms().empty());
    EXPECT_TRUE(Sim_.Commits().empty());
    core::AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status,
              core::OrderScheduler::ResultStatus(core::OrderOutcome::NotCommitted));
}

// With the clock correction, a time server an hour ahead is not believed: the order goes by this
// PC's clock, and the warning says why.
TEST_F(Headless, ClockCorrectionRefusesAnOffsetBeyondTenMinutes) {
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3);
    Table_.AddItem(item);
    Settings_.ClockCorrection = 1;
    WriteSettings();
    Sim_.SetClockOffset(3600);

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    const std::string out = seen.toStdString();
    for (const char* line :
         {"clock offset +3600", "warning: this PC's clock is behind the time server's by 3600",
          "s; the offset of +3600.",
          " s lies beyond the 600 s the clock correction accepts, so the order waits "
          "by this PC's clock",
          "result: slot 1, ID 10000002: success"}) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << out;
    }
    const auto forms = BasketForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_GE(forms[0].IntOf("t_us"), item.OrderTime * 1'000'000) << "before this PC's second";
    EXPECT_LT(forms[0].IntOf("t_us"), (item.OrderTime + 1) * 1'000'000) << "not at this PC's second";
}

// --- a kill during an order, and a supervisor (systemd and the like) that starts kiboro again ---

// A SIGKILL, a crash or a power cut ends kiboro with no chance to store anything more: all the next
// start knows of the run is what the file held before the order window opened.
TEST_F(Headless, KilledAfterTheCommitItIsNeverOrderedAgainButToldAsInterrupted) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateSessionBus());
    // The completion page never completes: the order is committed, its outcome never stored.
    ASSERT_EQ(Sim_.SetScenarios("hang-complete"), "");
    const OrderItem order = Order("item", "/sim-shop/units-item/", "10000002", 3);
    Table_.AddItem(order);
    WriteSettings();

    auto killed = Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sim_.Commits().empty(); }, 60'000));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(60'000));
    EXPECT_EQ(StoredStatus(), core::kStatusStarted);
    // What a receipt save killed before its rename leaves behind.
    const std::filesystem::path receipts = core::ReceiptFolder(SettingsPath_);
    std::filesystem::create_directories(receipts);
    const std::filesystem::path leftover = receipts / ".receipt-20270101T000000.000001Z-000.json.new-k1lled";
    std::ofstream(leftover) << "{";

    auto restarted = Start({QStringLiteral("--notify")});
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*restarted, seen, "result:")) << seen.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10'000));
    EXPECT_EQ(Stop(*restarted, seen), 0);

    EXPECT_NE(
        seen.indexOf("result: slot 1, ID 10000002: interrupted: kiboro ended during the order before its "
                     "outcome was stored; check the order history"),
        -1)
        << seen.toStdString();
    EXPECT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_EQ(BasketForms().size(), 1u) << "the item form was sent again";
    EXPECT_EQ(StoredStatus(), core::kStatusInterrupted);
    const std::optional<core::Receipt> receipt = core::NewestReceiptFor(receipts, order.ID, order.URL);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->result, core::ReceiptResult::Failure);
    EXPECT_EQ(receipt->reason, "interrupted");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    ASSERT_EQ(Notifications_.calls.size(), 1);
    EXPECT_EQ(Notifications_.calls[0].summary, QStringLiteral("item 10000002"));
    EXPECT_EQ(Notifications_.calls[0].body,
              QString::fromUtf8("注文の途中で終了しました（注文履歴を確認してください）"));
}

TEST_F(Headless, KilledBeforeTheOrderSecondItOrdersOnceWhenStartedAgain) {
    // Far enough ahead for the order window to open, kiboro to be killed and started again, and the
    // new window to be ready by the second.
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 12));
    WriteSettings();

    auto killed = Start();
    QByteArray killedSeen;
    ASSERT_TRUE(WaitForLine(*killed, killedSeen, "order window started")) << killedSeen.toStdString();
    // Stored before the order window opened.
    EXPECT_EQ(StoredStatus(), core::kStatusStarted);
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(60'000));
    ASSERT_TRUE(BasketForms().empty()) << "killed only after the item form was sent";

    auto restarted = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*restarted, seen, "result:")) << seen.toStdString();
    EXPECT_EQ(Stop(*restarted, seen), 0);
    EXPECT_NE(seen.indexOf("result: slot 1, ID 10000002: success"), -1) << seen.toStdString();
    EXPECT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_EQ(StoredStatus(), core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
}

TEST_F(Headless, SecondInstanceOnTheSameSettingsFileRefuses) {
    WriteSettings();
    auto first = Start();
    QByteArray firstSeen;
    ASSERT_TRUE(WaitForLine(*first, firstSeen, "headless on")) << firstSeen.toStdString();

    auto second = Start();
    ASSERT_TRUE(second->waitForFinished(60'000));
    EXPECT_EQ(second->exitCode(), 1);
    const std::string refusal = second->readAllStandardError().toStdString();
    EXPECT_NE(refusal.find("Another kiboro is already running"), std::string::npos) << refusal;
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << "one sentence: " << refusal;

    EXPECT_EQ(Stop(*first, firstSeen), 0);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// kiboro accept-terms with its input and output on a pseudo-terminal, as a person at a terminal
// runs it, answering typed once the question is on screen. screen gets what the terminal showed.
int AcceptTermsOnATerminal(const std::filesystem::path& settings, const std::string& typed,
                           std::string& screen) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(::grantpt(terminal), 0);
    EXPECT_EQ(::unlockpt(terminal), 0);
    const std::string side = ::ptsname(terminal);
    QProcess process;
    process.setChildProcessModifier([side] {
        ::setsid();
        const int fd = ::open(side.c_str(), O_RDWR);  // becomes the controlling terminal
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
    });
    process.start(kKiboro, {QStringLiteral("accept-terms"), QStringLiteral("--settings"),
                            QString::fromStdString(settings.string())});
    EXPECT_TRUE(process.waitForStarted());
    // Reads what the terminal shows until it shows until, or (until empty) until the program has
    // closed its side.
    const auto readScreen = [&](std::string_view until) {
        char buffer[4096];
        pollfd ready{terminal, POLLIN, 0};
        while ((until.empty() || screen.find(until) == std::string::npos) && ::poll(&ready, 1, 60'000) > 0) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0) break;
            screen.append(buffer, static_cast<std::size_t>(n));
        }
    };
    readScreen("Type yes to accept: ");
    EXPECT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(process.waitForFinished(60'000));
    readScreen({});
    ::close(terminal);
    return process.exitCode();
}

TEST_F(Headless, RunsOnlyOnceTheTermsAreAcceptedOnATerminal) {
    Settings_.Agree = 0;
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3600));
    WriteSettings();
    const std::string before = ReadFile(SettingsPath_);

    auto refused = Start();
    ASSERT_TRUE(refused->waitForFinished(60'000));
    EXPECT_EQ(refused->exitCode(), 1);
    const std::string why = refused->readAllStandardError().toStdString();
    EXPECT_NE(why.find("terms of use have not been accepted"), std::string::npos) << why;
    EXPECT_NE(why.find("kiboro accept-terms"), std::string::npos) << why;
    EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 1) << "one sentence: " << why;

    // No terminal, no person to read the terms: nothing is asked.
    QProcess piped;
    piped.start(kKiboro, {QStringLiteral("accept-terms"), QStringLiteral("--settings"),
                          QString::fromStdString(SettingsPath_.string())});
    piped.write("yes\n");
    piped.closeWriteChannel();
    ASSERT_TRUE(piped.waitForFinished(60'000));
    EXPECT_EQ(piped.exitCode(), 1);
    EXPECT_NE(piped.readAllStandardError().indexOf("terminal"), -1);
    EXPECT_TRUE(piped.readAllStandardOutput().isEmpty());

    std::string screen;
    EXPECT_EQ(AcceptTermsOnATerminal(SettingsPath_, "no\n", screen), 1);
    EXPECT_EQ(ReadFile(SettingsPath_), before);
    EXPECT_TRUE(Sim_.Requests().empty()) << "a page was loaded before the terms were accepted";

    screen.clear();
    EXPECT_EQ(AcceptTermsOnATerminal(SettingsPath_, "yes\n", screen), 0);
    EXPECT_NE(screen.find("ダウンロードしたソフトウェアをご使用される前に"), std::string::npos) << screen;
    core::AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(stored.Agree, 1);
    EXPECT_EQ(stored.UserID, "test-user");
    EXPECT_EQ(storedTable.UsedCount(), 1);

    auto accepted = Start();
    QByteArray seen;
    EXPECT_TRUE(WaitForLine(*accepted, seen, "headless on")) << seen.toStdString();
    EXPECT_EQ(Stop(*accepted, seen), 0);
}

// --- the desktop's buses ---

TEST_F(Headless, NotifyTellsTheOutcomeOnTheSessionBus) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateSessionBus());
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
    WriteSettings();

    auto process = Start({QStringLiteral("--notify")});
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10000));
    EXPECT_EQ(Stop(*process, seen), 0);

    ASSERT_EQ(Notifications_.calls.size(), 1) << seen.toStdString();
    const test::FakeNotificationService::Call& call = Notifications_.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("kiboro"));
    EXPECT_EQ(call.appIcon, QStringLiteral("kiboro"));
    EXPECT_EQ(call.summary, QStringLiteral("item 10000002"));
    // The outcome, then when the form went out, from the run's receipt.
    EXPECT_TRUE(SuccessWithTheFormsTime().match(call.body).hasMatch()) << call.body.toStdString();
    EXPECT_EQ(seen.indexOf("notifications not sent"), -1) << seen.toStdString();
}

// The check before the second runs at once for an order added less than ten minutes ahead: what it
// finds (a choice the page no longer offers) reaches the output, the notification and the stored
// status line; the order window still opens on time, and the run's statuses take over.
TEST_F(Headless, TheCheckBeforeTheSecondToldItsProblemAndTheWindowStillOpenedOnTime) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateSessionBus());
    OrderItem order =
        Order("item", "/sim-shop/option-item/", "10000001", core::kAutoCheckClearanceSeconds + 3);
    order.OptionCount = 2;
    order.Options[0] = core::ItemOption{"select", "size", "XL", {}, {}};
    order.Options[1] = core::ItemOption{"radio", "color", Sjis("青"), {}, {}};
    Table_.AddItem(order);
    WriteSettings();

    auto process = Start({QStringLiteral("--notify")});
    QByteArray seen;
    const std::string problem = "「size」の「XL」は選べなくなっています。";
    ASSERT_TRUE(WaitForLine(*process, seen, "check: slot 1")) << seen.toStdString();
    EXPECT_NE(seen.toStdString().find("check: slot 1, ID 10000001: " + problem), std::string::npos)
        << seen.toStdString();
    EXPECT_EQ(Cp932ToUtf8(StoredStatus()), Cp932ToUtf8(core::kStatusCheckPrefix) + problem);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10000));
    ASSERT_EQ(Notifications_.calls.size(), 1);
    EXPECT_EQ(Notifications_.calls[0].body.toStdString(), Cp932ToUtf8(core::kStatusCheckPrefix) + problem);

    // The wait for the second is longer than one wait for a line.
    while (!WaitForLine(*process, seen, "result:") && process->state() != QProcess::NotRunning) {
    }
    EXPECT_EQ(Stop(*process, seen), 0);
    const std::string out = seen.toStdString();
    EXPECT_NE(out.find("result: slot 1, ID 10000001: success, submitted +"), std::string::npos) << out;
    ASSERT_EQ(BasketForms().size(), 1u);
    const std::int64_t formUs = BasketForms().front().IntOf("t_us");
    EXPECT_GE(formUs, order.OrderTime * 1'000'000);
    EXPECT_LT(formUs, (order.OrderTime + 1) * 1'000'000) << "the basket form went out late";
    EXPECT_EQ(StoredStatus(), core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
}

// An order on today's pages: the member signed in once (here, in this process, before kiboro
// starts), the check asks the profile at its safe moment and finds it signed in, and the order runs
// in that profile through the basket application.
TEST_F(Headless, AnAppOrderIsCheckedSignedInAndOrderedInTheSignedInProfile) {
    {
        const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(SettingsPath_);
        ASSERT_TRUE(profile) << profile.error().reason;
        const order::SignInOutcome signedIn =
            order::SignInOffScreen(*profile, Endpoints_, {Settings_.UserID, Settings_.Password});
        browser::ReleaseSignedInProfiles();
        ASSERT_EQ(signedIn.status, order::SignInStatus::SignedIn) << order::DescribeSignIn(signedIn);
    }
    OrderItem order =
        Order("item", "/sim-shop/app-single/", "10000102", core::kAutoCheckClearanceSeconds + 3);
    order.Design = core::PageDesign::App;
    order.Name = Utf8ToCp932(marketsim::AppItemName(10000102));
    order.ShopName = Utf8ToCp932(marketsim::kShopName);
    Table_.AddItem(order);
    WriteSettings();

    auto process = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "check: slot 1")) << seen.toStdString();
    EXPECT_NE(seen.toStdString().find("signed in: yes"), std::string::npos) << seen.toStdString();
    EXPECT_NE(seen.toStdString().find("check: slot 1, ID 10000102: no problem found"), std::string::npos)
        << seen.toStdString();
    while (!WaitForLine(*process, seen, "result:") && process->state() != QProcess::NotRunning) {
    }
    EXPECT_EQ(Stop(*process, seen), 0);
    const std::string out = seen.toStdString();
    EXPECT_NE(out.find("step: final pressed"), std::string::npos) << out;
    EXPECT_NE(out.find("result: slot 1, ID 10000102: success"), std::string::npos) << out;
    EXPECT_EQ(Sim_.Commits().size(), 1u);
}

TEST_F(Headless, NotifyTellsAMissingAccountOnceForEachEntry) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateSessionBus());
    Settings_.UserID.clear();
    Settings_.Password.clear();
    // The first entry stays due, polled ten times a second, until its second has passed; only then
    // does the second one fall due.
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 5));
    Table_.AddItem(Order("item", "/sim-shop/option-item/", "10000001", 7));
    WriteSettings();

    auto process = Start({QStringLiteral("--notify")});
    QByteArray seen;
    const auto toldOfSecond = [&] {
        return std::any_of(Notifications_.calls.begin(), Notifications_.calls.end(),
                           [](const auto& call) { return call.summary == QStringLiteral("item 10000001"); });
    };
    EXPECT_TRUE(QTest::qWaitFor(toldOfSecond, 30000));
    EXPECT_EQ(Stop(*process, seen), 0);

    QStringList told;
    for (const auto& call : Notifications_.calls) {
        told << call.summary;
        EXPECT_EQ(call.body,
                  QString::fromUtf8("楽天ユーザー情報が設定されていないため、注文を行いませんでした。"));
    }
    EXPECT_EQ(told, (QStringList{QStringLiteral("item 10000002"), QStringLiteral("item 10000001")}))
        << seen.toStdString();
    EXPECT_TRUE(Sim_.Requests().empty());
}

TEST_F(Headless, HoldsTheSleepInhibitorWhileTheOrderWaitsAndRunsAndReleasesItOnceItRan) {
    test::PrivateBus systemBus;
    ASSERT_EQ(systemBus.Start(), "");
    test::FakeLogin1Manager logind;
    ASSERT_EQ(logind.Register(systemBus.Connect(QStringLiteral("fake-login1"))), "");
    Env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.Address());
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
    WriteSettings();

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "order window started")) << seen.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logind.calls.isEmpty(); }, 10000)) << seen.toStdString();
    EXPECT_EQ(logind.calls[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(logind.calls[0].who, QStringLiteral("kiboro"));
    EXPECT_EQ(logind.calls[0].why, QString::fromUtf8("注文の予定があります"));
    EXPECT_EQ(logind.calls[0].mode, QStringLiteral("block"));
    EXPECT_FALSE(logind.Released(0)) << "released while the order waits for its second";

    ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.Released(0); }, 10000));
    EXPECT_EQ(Stop(*process, seen), 0);
    EXPECT_EQ(logind.calls.size(), 1);
    EXPECT_EQ(seen.indexOf("no sleep inhibitor"), -1) << seen.toStdString();
}

TEST_F(Headless, WithoutLogindItOrdersAllTheSameAndSaysSoOnce) {
    test::PrivateBus busWithoutLogind;
    ASSERT_EQ(busWithoutLogind.Start(), "");
    const struct {
        const char* name;
        QString address;
        const char* reason;
    } cases[] = {
        {"no system bus", NoBusAddress(), "no system bus"},
        {"no logind on the system bus", busWithoutLogind.Address(), "org.freedesktop.login1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), c.address);
        Table_ = OrderTable();
        Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
        WriteSettings();

        auto process = Start();
        QByteArray seen;
        ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
        EXPECT_EQ(Stop(*process, seen), 0);
        const std::string out = seen.toStdString();
        EXPECT_NE(out.find("result: slot 1, ID 10000002: success"), std::string::npos) << out;
        const qsizetype said = seen.count("no sleep inhibitor");
        EXPECT_EQ(said, 1) << out;
        const std::size_t line = out.find("no sleep inhibitor");
        ASSERT_NE(line, std::string::npos);
        EXPECT_NE(out.substr(line, out.find('\n', line) - line).find(c.reason), std::string::npos) << out;
    }
}

// --- desktop services that hang ---

struct HungServiceCase {
    const char* name;
    bool liveSessionBus;  // a live session bus whose keyring never answers; else the session bus hangs too
    const char* keyringGaveUp;  // how the start's keyring line gives its reason
    bool dueBeforeKeyring;      // the order falls due before the keyring is given up
};

const HungServiceCase kHungServices[] = {
    // The hung session bus is given up 5 s after the start, about when the order falls due.
    {"HungBuses", false, "(no session bus: no answer within 5 s)", false},
    {"HungKeyring", true, "(no answer within 30 s)", true},
};

void PrintTo(const HungServiceCase& c, std::ostream* out) { *out << c.name; }

class HeadlessWithHungServices : public Headless, public ::testing::WithParamInterface<HungServiceCase> {};

// A system bus that hangs and the keyring (PasswordInKeyring=1) behind a hung session bus or a
// hung Secret Service: the order due 35 s after the start still opens its window 29 s ahead and
// sends its form at its second, and the program still ends at once.
TEST_P(HeadlessWithHungServices, TheOrderOpensItsWindowInTimeAndGoesAtItsSecond) {
    const HungServiceCase& c = GetParam();
    SilentBus silent;
    ASSERT_EQ(silent.Error(), "");
    PrivateBus sessionBus;
    SilentSecretService secrets;
    Env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), silent.Address());
    if (c.liveSessionBus) {
        ASSERT_EQ(sessionBus.Start(), "");
        ASSERT_EQ(secrets.Register(sessionBus.Connect(QStringLiteral("silent-secrets"))), "");
        Env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.Address());
    } else {
        Env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), silent.Address());
    }
    Settings_.PasswordInKeyring = 1;
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 35));
    const std::int64_t orderTime = Table_.Item(0).OrderTime;
    WriteSettings();

    auto process = Start({QStringLiteral("--notify")});
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "order window started")) << seen.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BasketForms().empty(); }, 60'000)) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    const std::string out = seen.toStdString();
    const std::size_t due = out.find("order due: slot 1, ID 10000002");
    ASSERT_NE(due, std::string::npos) << out;
    const std::string dueAt = out.substr(out.rfind("kiboro: ", due) + 8, FormatLocalTime(orderTime).size());
    EXPECT_TRUE(dueAt == FormatLocalTime(orderTime - 29) || dueAt == FormatLocalTime(orderTime - 28))
        << "the order fell due at " << dueAt << " for " << FormatLocalTime(orderTime) << "\n"
        << out;
    const std::int64_t formUs = BasketForms().front().IntOf("t_us");
    EXPECT_GE(formUs, orderTime * 1'000'000);
    EXPECT_LT(formUs, (orderTime + 1) * 1'000'000) << "the basket form went out late";

    for (const std::string& line :
         {std::string("password not read from the keyring: no keyring is available ") + c.keyringGaveUp,
          std::string("no sleep inhibitor (no system bus: no answer within 5 s)")}) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << out;
    }
    if (c.dueBeforeKeyring) {
        EXPECT_NE(out.find("order time " + FormatLocalTime(orderTime) + "\nkiboro: " + dueAt +
                           " the keyring has not answered yet: this order logs in without a password"),
                  std::string::npos)
            << out;
    }
    if (c.liveSessionBus) {
        EXPECT_GT(secrets.calls, 0) << "the keyring was never asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Services, HeadlessWithHungServices, ::testing::ValuesIn(kHungServices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::test
