/*
 * Runs CUpdateDialog against HTTP servers on the same machine and checks what it shows, asks and
 * opens. The fixture serves a version file, counts the requests for it and routes opened addresses
 * into a recorder, so no browser starts. A test prepares the version text and the answer to the
 * coming question, then shows the dialog and lets the event loop run until the dialog's signal
 * arrives. The later tests swap the server for a scripted peer that trickles or stays silent, to
 * cover the deadline, closing during a fetch, and an order that falls due during the check.
 */
#include "dialogs/UpdateDialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#include "DialogTestSupport.h"
#include "core/OrderScheduler.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "net/NetTestSupport.h"

namespace kiboro {
namespace {

using namespace std::chrono_literals;
using net::testing::ReadRequest;
using net::testing::ScriptedPeer;
using net::testing::Send;
using net::testing::Trickle;
using net::testing::WaitForClose;

// Takes the place of the user's web browser.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void Open(const QUrl& url) { opened << url; }
};

// A scheme missing here would go to the real desktop: the file entry is what lets
// YesNeverOpensALocalFile notice an opened local file, since the recorder would hold it.
const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};

class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler runs on the server's own thread and reads VersionFile_ at each request, so a
        // test may still change the text after SetUp, as long as it does so before the dialog is
        // shown.
        Server_.server().Get("/kiboro/version.txt", [this](const httplib::Request&, httplib::Response& res) {
            ++Requests_;
            res.set_content(VersionFile_, "text/plain");
        });
        Server_.Start();
        for (const QString& scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &Browser_, "Open");
        TakeAnsweredMessages();
    }
    // URL handlers are registered for the whole process and point at Browser_, which dies with the
    // fixture, so they have to be removed here.
    void TearDown() override {
        for (const QString& scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    CUpdateDialog::Setup Setup(const std::string& target = "/kiboro/version.txt") const {
        return {Server_.Url(target), "http://download.localhost/kiboro/", "0.9.0.1",
                net::HttpGetOptions{std::chrono::milliseconds(2000), 10}, std::chrono::milliseconds(0)};
    }

    static QString Status(const CUpdateDialog& dialog) {
        return FindControl<QLabel>(&dialog, CUpdateDialog::kStatusText)->text();
    }

    net::testing::LoopbackServer Server_;
    std::string VersionFile_ = "0.9.0.1";
    std::atomic<int> Requests_{0};
    UrlRecorder Browser_;
};

TEST_F(UpdateDialogTest, OpensCheckingAndShowsTheResult) {
    CUpdateDialog dialog(Setup());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("アップデートの確認"));
    EXPECT_EQ(Status(dialog), QStringLiteral("アップデートの確認中・・・"));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンです。"));
    EXPECT_NE(dialog.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(TakeAnsweredMessages().empty());
    EXPECT_EQ(Requests_.load(), 1);
}

TEST_F(UpdateDialogTest, MissingVersionFileTellsNoInformationAndAsksNothing) {
    CUpdateDialog dialog(Setup("/missing.txt"));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("情報を取得できませんでした。"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(TakeAnsweredMessages().empty());
}

struct AnswerCase {
    const char* name;
    MessageButton answer;
    const char* downloadPage;
    const char* opened;  // empty: nothing is opened
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UpdateQuestionTest : public UpdateDialogTest, public ::testing::WithParamInterface<AnswerCase> {};

// Either answer ends the dialog as Accepted; the answer and the page's scheme show only in what
// was opened.
TEST_P(UpdateQuestionTest, DifferentVersionAsksThenCloses) {
    const AnswerCase& c = GetParam();
    VersionFile_ = "0.9.0.1\r\n";  // a line break makes it another version
    CUpdateDialog::Setup setup = Setup();
    setup.downloadPageUrl = c.downloadPage;
    CUpdateDialog dialog(setup);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // The question appears inside finished.wait(), when the test can no longer act, so its answer
    // has to be set beforehand.
    SetNextAnswer(c.answer);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンは0.9.0.1\r\nです。"));
    const std::vector<AnsweredMessage> asked = TakeAnsweredMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].question);
    EXPECT_EQ(asked[0].text,
              QStringLiteral("新しいバージョンがダウンロードできます。\r\nダウンロードページを開きますか？"));
    EXPECT_EQ(asked[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    if (std::string(c.opened).empty()) {
        EXPECT_TRUE(Browser_.opened.isEmpty());
    } else {
        ASSERT_EQ(Browser_.opened.size(), 1);
        EXPECT_EQ(Browser_.opened[0], QUrl(QString::fromUtf8(c.opened)));
    }
}

// The last case answers Yes like the two before it, so an empty recorder there comes from the
// address being a file URL and not from the answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateQuestionTest,
    ::testing::Values(AnswerCase{"NoOpensNothing", MessageButton::No, "http://download.localhost/kiboro/",
                                 ""},
                      AnswerCase{"YesOpensTheDownloadPage", MessageButton::Yes,
                                 "http://download.localhost/kiboro/", "http://download.localhost/kiboro/"},
                      AnswerCase{"YesOpensHttpsToo", MessageButton::Yes, "https://download.localhost/",
                                 "https://download.localhost/"},
                      AnswerCase{"YesNeverOpensALocalFile", MessageButton::Yes, "file:///etc/passwd", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateDialogTest, OlderVersionAlsoAsks) {
    VersionFile_ = "0.8.0.0";
    CUpdateDialog dialog(Setup());
    QSignalSpy finished(&dialog, &QDialog::finished);
    SetNextAnswer(MessageButton::No);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンは0.8.0.0です。"));
    EXPECT_EQ(TakeAnsweredMessages().size(), 1u);
}

TEST_F(UpdateDialogTest, VersionTextIsNeverReadAsMarkup) {
    VersionFile_ = "<b>1.0</b>";
    CUpdateDialog dialog(Setup());
    QSignalSpy finished(&dialog, &QDialog::finished);
    SetNextAnswer(MessageButton::No);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));
    const QLabel* status = FindControl<QLabel>(&dialog, CUpdateDialog::kStatusText);
    // text() returns the same string whether or not the label renders it as rich text, so the
    // format has to be checked as well; with Qt's default, AutoText, the bold tag would count as
    // markup.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->text(), QStringLiteral("最新のバージョンは<b>1.0</b>です。"));
    TakeAnsweredMessages();
}

TEST_F(UpdateDialogTest, ClosedBeforeTheFirstTickNeverChecks) {
    CUpdateDialog dialog(Setup());
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    dialog.reject();
    // The check would start from the event loop, so events are run once after the close to show
    // that nothing is left waiting to start it.
    QCoreApplication::processEvents();
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(Requests_.load(), 0);
    EXPECT_EQ(Status(dialog), QStringLiteral("アップデートの確認中・・・"));
}

TEST_F(UpdateDialogTest, RunUpdateDialogChecksTheEndpointsVersionFile) {
    VersionFile_ = "99.0.0.0";
    core::Endpoints endpoints;
    endpoints.VersionFileUrl = Server_.Url("/kiboro/version.txt");
    endpoints.DownloadPageUrl = "http://download.localhost/kiboro/";
    QWidget window;
    SetNextAnswer(MessageButton::Yes);
    RunUpdateDialog(&window, endpoints);  // returns once the question closed the dialog
    EXPECT_EQ(Requests_.load(), 1);
    ASSERT_EQ(Browser_.opened.size(), 1);
    EXPECT_EQ(Browser_.opened[0], QUrl(QStringLiteral("http://download.localhost/kiboro/")));
    EXPECT_EQ(TakeAnsweredMessages().size(), 1u);
}

// --- A hostile version server while the main window's scheduler polls ------------------------------

// A version file that comes one byte every 100 ms: the check is still waiting half a minute later.
std::vector<net::testing::PeerStep> TricklingVersionFile() {
    // Content-Length matches the 300 bytes sent, so the response is well formed and merely slow:
    // 300 times 100 ms makes 30 s. As bytes keep coming, a limit on silence longer than 100 ms
    // would not end it; the overall deadline has to.
    return {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n"),
            Trickle(std::string(300, '9'), 100ms), WaitForClose()};
}

CUpdateDialog::Setup SetupFor(const ScriptedPeer& peer, std::chrono::milliseconds deadline) {
    return {peer.Url("/kiboro/version.txt"), "http://download.localhost/kiboro/", "0.9.0.1",
            net::HttpGetOptions{2000ms, 10, deadline, 64 * 1024}, 0ms};
}

// At 300 ms only about three of the 300 bytes can have come. The 10 s wait is shorter than the 30
// s the file needs, so the signal in time means that the deadline ended the fetch.
TEST_F(UpdateDialogTest, TricklingVersionFileIsGivenUpAtTheDeadline) {
    ScriptedPeer peer(TricklingVersionFile());
    CUpdateDialog dialog(SetupFor(peer, 300ms));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("情報を取得できませんでした。"));
    EXPECT_TRUE(TakeAnsweredMessages().empty());
}

TEST_F(UpdateDialogTest, ClosingDuringTheCheckStopsTheFetch) {
    ScriptedPeer peer({ReadRequest(), WaitForClose()});
    auto dialog = std::make_unique<CUpdateDialog>(SetupFor(peer, 600000ms));
    QSignalSpy checked(dialog.get(), &CUpdateDialog::checked);
    dialog->show();
    // Waits, with the event loop running, until the peer has the request; closing sooner might
    // only repeat the case of a check that has not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.RequestRead(); }, 10000));
    dialog->reject();
    // A fetch that went on would hold the dialog's end for the ten-minute deadline.
    dialog.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(checked.count(), 0);
    EXPECT_TRUE(peer.Finish().connected);
}

struct FixedClock final : core::Clock {
    std::int64_t now = 1'800'000'000;
    std::int64_t Now() const override { return now; }
};

// Stands in for the main window's scheduler: the real scheduling logic polled by a Qt timer on the
// window's thread, with an order window that only says when an order starts.
class SchedulerStandIn final : public QObject,
                               public core::SchedulerHost,
                               public core::TimerControl,
                               public core::OrderRunner,
                               public core::ClockMeasurer {
    Q_OBJECT

  public:
    // The logic calls back into this object through all four interfaces. Logic_ is declared before
    // Poll_, so Poll_ does not exist yet while Logic_ is being built; timers may be started only
    // from Start() on.
    SchedulerStandIn(core::OrderTable& table, core::AppSettings& settings, const core::Clock& clock)
        : Logic_(table, settings, clock, *this, *this, *this, *this) {
        // One StartTimer() gives one tick, so polling goes on only while the logic starts the
        // timer again.
        Poll_.setSingleShot(true);
        connect(&Poll_, &QTimer::timeout, this, [this] { Logic_.OnTimer(core::kScheduleTimer); });
    }
    void Start() { Logic_.Start(); }

  signals:
    void orderStarted();

  private:
    void SetRowStatus(int) override {}
    void StoreFull() override {}
    bool MainWindowMinimized() const override { return false; }
    void SetToolWindowStyle(bool) override {}
    void SetCaption(const std::string&) override {}
    void StartTimer(int id, int periodMs) override {
        if (id == core::kScheduleTimer) Poll_.start(periodMs);
    }
    void StopTimer(int id) override {
        if (id == core::kScheduleTimer) Poll_.stop();
    }
    // The signal's slots on this thread run before the return, so they see the dialog as it is at
    // the moment the order starts. Committed is the outcome that the test later finds in the table
    // as succeeded.
    core::OrderRunResult RunOrderWindow(const core::OrderHandOver&) override {
        emit orderStarted();
        return {core::OrderOutcome::Committed, {}, std::nullopt};
    }
    // Without the clock correction nothing is measured.
    void StartClockMeasurement() override {}
    std::optional<core::Result<core::ReceiptClock>> TakeClockMeasurement() override { return std::nullopt; }

    core::OrderScheduler Logic_;
    QTimer Poll_;
};

// The check waits for the version file off the window's thread: the scheduler's poll goes on, and an
// order that falls due meanwhile starts on time while the dialog still shows that it is checking.
TEST_F(UpdateDialogTest, OrderFallingDueDuringTheCheckStartsOnTime) {
    ScriptedPeer peer(TricklingVersionFile());
    FixedClock clock;
    core::OrderTable table;
    core::AppSettings settings;
    settings.UserID = "member";
    core::OrderItem item;
    item.ID = "shop:1";
    item.OrderTime = clock.now + 40;  // not yet due
    table.AddItem(item);
    SchedulerStandIn scheduler(table, settings, clock);

    CUpdateDialog dialog(SetupFor(peer, 600000ms));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    QString statusAtOrder;
    Qt::CursorShape cursorAtOrder = Qt::ArrowCursor;
    QObject::connect(&scheduler, &SchedulerStandIn::orderStarted, &dialog, [&] {
        statusAtOrder = Status(dialog);
        cursorAtOrder = dialog.cursor().shape();
    });
    QSignalSpy started(&scheduler, &SchedulerStandIn::orderStarted);
    scheduler.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.RequestRead(); }, 10000));

    // Leaves 20 of the 40 until OrderTime, which is enough to be due, as orders start some time
    // ahead. wait() counts only a signal that arrives from now on, so an order started too early
    // fails the test.
    clock.now += 20;  // the order falls due while the version file trickles in
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(statusAtOrder, QStringLiteral("アップデートの確認中・・・"));
    EXPECT_EQ(cursorAtOrder, Qt::WaitCursor);
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(table.Item(0).Status, std::string(core::kStatusOrder) + std::string(core::kStatusSucceeded));
    // Ends the fetch, which could otherwise have most of its 30 s still to go.
    dialog.reject();
}

}  // namespace
}  // namespace kiboro

#include "UpdateDialogTest.moc"
