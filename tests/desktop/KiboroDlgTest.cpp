// The desktop application through its real widgets, offscreen: the main window, its commands, the
// notification icon, dropped links and the add-and-change dialog, on real settings files and, where
// pages are read, the real browser against the simulator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "ManualTimer.h"
#include "MarketSim.h"
#include "PrivateBus.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/OrderScheduler.h"
#include "core/PasswordScramble.h"
#include "core/Receipt.h"
#include "desktop/KiboroDlg.h"
#include "desktop/SignInWindow.h"
#include "dialogs/AddItemDialog.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "dialogs/RakutenUserInfoDialog.h"
#include "dialogs/ReceiptDialog.h"
#include "qt/QtText.h"
#include "support/WaitSignallingClock.h"

namespace kiboro {

using core::AppSettings;
using core::LoadSettings;
using core::OrderTable;
using core::Rect;

namespace {

using namespace command_ids;
using namespace add_item_ids;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// Gives the CP932 bytes in which the settings file and the order table hold their texts, so that a
// literal of this UTF-8 source can be compared with a stored ID or status.
std::string Sjis(const char* utf8) { return FromQString(U(utf8)); }

// Time stands still at now until a test moves it. Limits such as "ten seconds ahead" can therefore
// be checked to the exact second, and an expected caption does not change while a test waits for
// it.
struct SettableClock final : core::Clock {
    std::int64_t now = 0;
    std::int64_t Now() const override { return now; }
};

// Records what the window hands to the user's browser or file viewer instead of opening it.
class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    // The handlers are registered for the whole process, and QDesktopServices calls the slot by
    // its name. That is why Open is a slot and the class carries Q_OBJECT.
    OpenedUrls() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Takes the process-wide registration back, so that the tests that follow start without it.
    ~OpenedUrls() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
  public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

// Closes every dialog of type T as soon as it is shown, and counts them.
template <typename T>
class DialogCloser : public QObject {
  public:
    // A filter on the application object sees the events of the widgets in this thread, so a
    // dialog need not be known, or even exist, when the closer is made. The closer has to be in
    // place before the action that opens the dialog.
    DialogCloser() { qApp->installEventFilter(this); }
    ~DialogCloser() override { qApp->removeEventFilter(this); }
    int shown = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<T*>(watched)) {
                ++shown;
                // Queued, because the dialog is still in the middle of being shown. The rejection
                // runs when the event loop comes round again, which for a modal dialog is the
                // dialog's own loop.
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        // The event goes on to the dialog, so it is really shown before it closes.
        return false;
    }
};

// One numbered section of the settings file that WriteSettings makes. The texts are written byte
// for byte, so an id or status outside ASCII must already be CP932, and the strings pointed to
// must live until WriteSettings has returned.
struct Order {
    const char* id;
    int quantity;
    std::int64_t time;
    const char* status = "";
};

// Gives each test a temporary folder with its own settings file, a standing clock and a layout
// timer that is fired by hand. A test writes the file first, then calls MakeWindow, then Start.
// MakeWindow hands over Endpoints_, OrderClock_ and the buses as they are at that moment, so they
// must be set before it. Message boxes are answered ahead of time with SetNextAnswer and read back
// with TakeAnsweredMessages, which tests use to check both the text and the number of messages.
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Folder_.isValid());
        Clock_.now = QDateTime::currentSecsSinceEpoch();
        // Drops what an earlier test may have left, so the counts a test checks are its own.
        TakeAnsweredMessages();
    }
    void TearDown() override {
        // Window_ is declared before the private buses and the fake services, so left to the
        // destructors it would outlive them. Resetting it here ends it while they still run, and
        // messages raised by its end are collected on the next line.
        Window_.reset();
        TakeAnsweredMessages();
    }

    std::filesystem::path SettingsPath() const {
        return std::filesystem::path(Folder_.path().toStdString()) / "kiboro.dat";
    }

    // A settings file with the terms accepted, an account, and these orders (CRLF, CP932).
    void WriteSettings(const std::vector<Order>& orders, const std::string& extra = {}) {
        std::ofstream out(SettingsPath(), std::ios::binary);
        out << "[Setting]\r\nAgree=1\r\nUserID=someone\r\n" << extra;
        int n = 1;
        for (const Order& order : orders) {
            out << "[" << n++ << "]\r\nID=" << order.id << "\r\nURL=http://item.example/" << order.id
                << "/\r\nName=" << order.id << " name\r\nStatus=" << order.status
                << "\r\nOrderCnt=" << order.quantity << "\r\nOrderTime=" << order.time << "\r\n";
        }
    }

    CkiboroDlg& MakeWindow(bool trayAvailable = false) {
        DesktopContext context;
        context.SettingsPath = SettingsPath();
        context.endpoints = Endpoints_;
        context.orderWindow.endpoints = Endpoints_;
        context.HelpFolders = {std::filesystem::path(Folder_.path().toStdString())};
        context.clock = &Clock_;
        context.TrayAvailable = trayAvailable;
        context.layoutStoreTimer = &LayoutStoreTimer_;
        context.orderWindow.clock = OrderClock_;
        context.SessionBus = SessionBus_;
        context.SystemBus = SystemBus_;
        // The new window is built before the assignment destroys the old one. Tests that loop over
        // cases reset Window_ at the end of a round, so two windows do not exist side by side.
        Window_ = std::make_unique<CkiboroDlg>(context);
        // Counts the finished reads of whichever item dialogs this window opens, and starts again
        // with each window. A test can thus wait for a read without having the dialog's pointer
        // yet, as after a dropped link.
        ReadsFinished_ = 0;
        // Connected before the dialog's first read can start (it is queued behind the opening).
        QObject::connect(Window_.get(), &CkiboroDlg::ItemDialogOpened, [this](CAddItemDialog* dialog) {
            QObject::connect(dialog, &CAddItemDialog::ReadFinished, [this] { ++ReadsFinished_; });
        });
        return *Window_;
    }

    std::vector<std::string> ColumnTexts(int column) const {
        std::vector<std::string> texts;
        for (int row = 0; row < Window_->List()->topLevelItemCount(); ++row)
            texts.push_back(Window_->List()->topLevelItem(row)->text(column).toStdString());
        return texts;
    }

    std::vector<std::string> StoredIds() const {
        AppSettings settings;
        OrderTable table;
        // LoadSettings returns an error that tests as true on failure, so success is the false
        // case. Reading the file anew, and not the window's table, shows what a store has really
        // written.
        EXPECT_FALSE(LoadSettings(SettingsPath(), settings, table));
        std::vector<std::string> ids;
        for (int i = 0; i < table.UsedCount(); ++i) ids.push_back(table.Item(i).ID);
        return ids;
    }

    // The window's rectangles and column widths as the file holds them, by section and key; a key
    // the file lacks is missing here too.
    std::map<std::string, std::string> StoredLayout() const {
        std::ifstream in(SettingsPath(), std::ios::binary);
        // Parsed as plain keys and not through LoadSettings: a key that is absent and a key that
        // holds 0 stay different here, which the comparisons before and after a run depend on.
        const core::IniDocument doc =
            core::IniDocument::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
        std::map<std::string, std::string> layout;
        for (const char* section : {"Setting", "AutoOrderSetting"}) {
            for (const char* key :
                 {"LEFT", "TOP", "RIGHT", "BOTTOM", "COLUMN0", "COLUMN1", "COLUMN2", "COLUMN3"}) {
                if (const auto value = doc.Get(section, key))
                    layout[std::string(section) + "/" + key] = *value;
            }
        }
        return layout;
    }

    // Moves the main window as the platform reports a drag, and waits until the window has it.
    void DragWindowTo(const QPoint& position) {
        // A widget has no windowHandle() until its native window exists, so the main window must
        // have been started and shown before this is called.
        Window_->windowHandle()->setPosition(position);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window_->geometry().topLeft() == position; }, 5000));
    }

    void ClickHeader(int column) {
        QHeaderView* header = Window_->List()->header();
        // Aims at the middle of the section, because a press near its edge would take hold of the
        // resize grip and not sort. The header is a scroll area, so the click has to go to its
        // viewport.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    void SelectRow(int row) {
        // Sets both the current item and the selection, so the row counts whichever of the two a
        // command looks at.
        Window_->List()->setCurrentItem(Window_->List()->topLevelItem(row));
        Window_->List()->topLevelItem(row)->setSelected(true);
    }

    void Drop(const QString& format, const QByteArray& data) {
        // A drop counts only on a window that accepted the drag's entry.
        QMimeData mime;
        mime.setData(format, data);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window_.get(), &enter);
        // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling
        // test goes on unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window_.get(), &drop);
        ASSERT_TRUE(drop.isAccepted());
        QCoreApplication::processEvents();  // the drop hands on its address through a queued call
    }

    // Opens the change dialog on row.
    CAddItemDialog* ChangeRow(int row) {
        SelectRow(row);
        Window_->RunCommand(kChangeItem);
        return Window_->OpenItemDialog();
    }

    static void SetTime(CAddItemDialog* dialog, std::int64_t time) {
        // The dialog holds the date and the time of day in two controls, both in local time. The
        // conversion yields local time too, so both parts together name the same second again when
        // OK reads them.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
        static_cast<QDateEdit*>(dialog->Control(kOrderDate))->setDate(local.date());
        static_cast<QTimeEdit*>(dialog->Control(kOrderTimeOfDay))->setTime(local.time());
    }

    QTemporaryDir Folder_;
    SettableClock Clock_;
    core::Endpoints Endpoints_ = core::DefaultEndpoints();
    test::ManualTimer LayoutStoreTimer_;
    const order::PreciseClock* OrderClock_ = nullptr;  // the order windows' clock; nullptr: the system's
    std::unique_ptr<CkiboroDlg> Window_;
    int ReadsFinished_ = 0;

    // Points the windows made after it at private session and system buses with a fake notification
    // service and a fake logind on them. Without it the window has no bus at all.
    void UsePrivateBuses() {
        SessionDaemon_ = std::make_unique<test::PrivateBus>();
        SystemDaemon_ = std::make_unique<test::PrivateBus>();
        ASSERT_EQ(SessionDaemon_->Start(), "");
        ASSERT_EQ(SystemDaemon_->Start(), "");
        // The fakes answer from connections of their own, apart from the ones the window gets
        // below. The window's calls therefore really pass through a bus daemon. Both fakes are
        // registered before a window can look for them.
        ASSERT_EQ(Notifications_.Register(SessionDaemon_->Connect(QStringLiteral("fake-notifications"))), "");
        ASSERT_EQ(Logind_.Register(SystemDaemon_->Connect(QStringLiteral("fake-login1"))), "");
        SessionBus_ = SessionDaemon_->Connect(QStringLiteral("kiboro-session"));
        SystemBus_ = SystemDaemon_->Connect(QStringLiteral("kiboro-system"));
    }

    // Waits for the fake logind's calls to number count; the last one must be the inhibitor kiboro asks for.
    void ExpectInhibitCalls(int count) {
        // The wait ends as soon as there are enough calls, and the equality after it rejects a
        // surplus. A surplus that comes later is not seen here, which is why tests compare
        // calls.size() again at their end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Logind_.calls.size() >= count; }, 10000));
        ASSERT_EQ(Logind_.calls.size(), count);
        const test::FakeLogin1Manager::Call& call = Logind_.calls.back();
        EXPECT_EQ(call.what, QStringLiteral("sleep"));
        EXPECT_EQ(call.who, QStringLiteral("kiboro"));
        EXPECT_EQ(call.why, U("注文の予定があります"));
        EXPECT_EQ(call.mode, QStringLiteral("block"));
    }

    std::unique_ptr<test::PrivateBus> SessionDaemon_;
    std::unique_ptr<test::PrivateBus> SystemDaemon_;
    test::FakeNotificationService Notifications_;
    test::FakeLogin1Manager Logind_;
    QDBusConnection SessionBus_{QString()};
    QDBusConnection SystemBus_{QString()};
};

// --- first start ---

TEST_F(DesktopTest, DecliningTheTermsEndsBeforeAnythingIsStored) {
    // No settings file exists yet, so Start asks for the terms. The answer is laid ready
    // beforehand because the question is both put and answered inside Start, before it returns
    // false.
    SetNextAnswer(MessageButton::No);
    EXPECT_FALSE(MakeWindow().Start());
    const auto asked = TakeAnsweredMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].question);
    EXPECT_EQ(asked[0].caption, U("\"キボロ(きぼろ)です\"使用許諾確認"));
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_FALSE(Window_->isVisible());
}

TEST_F(DesktopTest, AcceptingTheTermsOpensAnEmptyListAndTheAccountDialog) {
    // Has to exist before Start: the account dialog opens without the test asking for it, and
    // nobody else would close it. Its coming is waited for further down, since it may need the
    // event loop to run.
    DialogCloser<CRakutenUserInfoDialog> accountDialogs;
    SetNextAnswer(MessageButton::Yes);
    ASSERT_TRUE(MakeWindow().Start());
    EXPECT_TRUE(Window_->isVisible());
    EXPECT_EQ(Window_->List()->topLevelItemCount(), 0);
    EXPECT_EQ(Window_->Settings().Agree, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return accountDialogs.shown == 1; }, 5000));

    const QTreeWidget* list = Window_->List();
    EXPECT_EQ(list->columnWidth(0), 120);
    EXPECT_GT(list->columnWidth(1), 0);
    EXPECT_EQ(list->columnWidth(2), 60);
    EXPECT_EQ(list->columnWidth(3), 120);
    const QStringList headers = {U("商品コード"), U("商品名"), U("個数"), U("動作日時/結果")};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(list->headerItem()->text(c), headers[c]);

    AppSettings stored;
    OrderTable table;
    ASSERT_FALSE(LoadSettings(SettingsPath(), stored, table));
    EXPECT_EQ(stored.Agree, 1);
}

// An empty list in place of orders that could not be read would be stored over them at the next
// add, delete or sort.
TEST_F(DesktopTest, ASettingsFileThatCannotBeReadIsToldAndTheProgramEndsWithoutWriting) {
    // Kept as one text because the round with a regular file compares the content byte for byte at
    // the end.
    const std::string orders = "[Setting]\r\nAgree=1\r\n[1]\r\nID=A\r\nOrderTime=1\r\n";
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;  // in the message
    } cases[] = {
        {"no permission",
         [&](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary) << orders;
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         "Permission denied"},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
         "it is a folder"},
        {"a named pipe",
         [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before has left a file or a folder at this path, and remove_all takes either.
        std::filesystem::remove_all(SettingsPath());
        c.make(SettingsPath());
        // Root reads a file whatever its permissions.
        if (c.why == std::string_view("Permission denied") && ::geteuid() == 0) continue;
        // Only looks at the entry without opening it, which matters for the pipe: opening a pipe
        // for reading blocks until a writer comes. Type and permissions are compared after the run
        // to show that the program put nothing else in its place.
        const std::filesystem::file_status before = std::filesystem::symlink_status(SettingsPath());

        SetNextAnswer(MessageButton::Ok);
        EXPECT_FALSE(MakeWindow().Start());
        EXPECT_EQ(Window_->ExitCode(), 1);
        const auto told = TakeAnsweredMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].question);
        EXPECT_EQ(told[0].caption, U("キボロ(きぼろ)です"));
        const std::string text = told[0].text.toStdString();
        EXPECT_TRUE(told[0].text.startsWith(U("キボロ(きぼろ)ですを起動できませんでした。\n"))) << text;
        EXPECT_NE(text.find(SettingsPath().string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_FALSE(Window_->isVisible());
        Window_.reset();

        const std::filesystem::file_status after = std::filesystem::symlink_status(SettingsPath());
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        // Only a regular file has content to compare. The test first gives itself back the right
        // to read it, after the permissions have been checked.
        if (after.type() == std::filesystem::file_type::regular) {
            std::filesystem::permissions(SettingsPath(), std::filesystem::perms::owner_all);
            std::ifstream in(SettingsPath(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), orders);
        }
    }
}

TEST_F(DesktopTest, AStoredRectangleOffTheScreenIsIgnored) {
    // The stored rectangle spans x from -30000 to -29000, wholly to the left of the screen. Taken
    // as it stands it would put the left edge at -30000, so an edge at 0 or more shows the window
    // was placed otherwise.
    WriteSettings({}, "LEFT=-30000\r\nTOP=10\r\nRIGHT=-29000\r\nBOTTOM=400\r\n");
    ASSERT_TRUE(MakeWindow().Start());
    EXPECT_GE(Window_->geometry().left(), 0);
}

// --- the list ---

TEST_F(DesktopTest, RowsShowTimeStatusOrThePastMarkerWhichReachesTheFile) {
    const std::int64_t ahead = Clock_.now + 3600;
    // One row for each case of the last column. A lies an hour ahead and shows its time, B lies 60
    // seconds back without a status and shows the marker, and C has a status, which is shown in
    // place of its time although that is still ahead.
    WriteSettings({{"A", 1, ahead}, {"B", 2, Clock_.now - 60}, {"C", 3, ahead + 60, "done"}});
    ASSERT_TRUE(MakeWindow().Start());
    EXPECT_EQ(ColumnTexts(3),
              (std::vector<std::string>{core::FormatLocalTime(ahead), "過去の動作日時です", "done"}));

    Window_->SortByColumn(0);  // any full store
    AppSettings settings;
    OrderTable table;
    ASSERT_FALSE(LoadSettings(SettingsPath(), settings, table));
    // The marker is more than a display text: it is B's Status in the table, so the store that the
    // sort triggers writes it out. Sorting by code leaves A, B, C in place, hence index 1.
    EXPECT_EQ(table.Item(1).Status, Sjis("過去の動作日時です"));
}

TEST_F(DesktopTest, StoresThatFailAreToldOnceInTheStatusBarUntilOneSucceeds) {
    WriteSettings({{"B", 2, Clock_.now + 7200}, {"A", 1, Clock_.now + 3600}});
    ASSERT_TRUE(MakeWindow().Start());
    // Made after the start, so that messages from opening the window are not counted.
    QSignalSpy shown(Window_->statusBar(), &QStatusBar::messageChanged);
    // A folder in the settings file's place: a new file cannot be renamed over it.
    std::filesystem::remove(SettingsPath());
    std::filesystem::create_directory(SettingsPath());

    Window_->SortByColumn(2);  // ascending: A, B
    Window_->SortByColumn(2);  // descending: B, A
    // Both sorts tried to store and failed, but the same trouble is not announced a second time.
    // The message stays up until a store succeeds.
    ASSERT_EQ(shown.count(), 1);
    const QString told = shown[0][0].toString();
    EXPECT_TRUE(told.startsWith(U("設定ファイルを保存できませんでした。"))) << told.toStdString();
    EXPECT_EQ(Window_->statusBar()->currentMessage(), told);

    // remove takes a folder only when it is empty, so it also shows that the failed stores left
    // nothing inside. With the path free again the next sort can store, and that success clears
    // the message.
    std::filesystem::remove(SettingsPath());
    Window_->SortByColumn(2);  // ascending again
    EXPECT_EQ(Window_->statusBar()->currentMessage(), QString());
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(DesktopTest, SortingByQuantityTwiceComparesTextAndStoresTheNewOrder) {
    const std::int64_t t = Clock_.now + 3600;
    // The quantities 9, 10 and 2 tell text order from number order. As text "10" < "2" < "9",
    // which gives B, C, A, while numbers would give C, A, B. The second sort on the same column
    // turns the order round to A, C, B.
    WriteSettings({{"A", 9, t}, {"B", 10, t + 60}, {"C", 2, t + 120}});
    ASSERT_TRUE(MakeWindow().Start());

    Window_->SortByColumn(2);
    EXPECT_EQ(ColumnTexts(2), (std::vector<std::string>{"10", "2", "9"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"B", "C", "A"}));

    Window_->SortByColumn(2);
    EXPECT_EQ(ColumnTexts(2), (std::vector<std::string>{"9", "2", "10"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"A", "C", "B"}));
    // The table itself is rearranged and not just the rows shown, so a row number stays a valid
    // index into Orders().
    EXPECT_EQ(Window_->Orders().Item(0).ID, "A");
}

TEST_F(DesktopTest, AHeaderClickSortsAsTheCodePageOrdersAndKeepsTheSelection) {
    const std::int64_t t = Clock_.now + 3600;
    // ア (double-byte 0x83 0x41), ｱ (half-width 0xB1), B: byte by byte ｱ would come last.
    WriteSettings({{"\x83\x41", 1, t}, {"\xB1", 1, t + 60}, {"B", 1, t + 120}});
    ASSERT_TRUE(MakeWindow().Start());
    SelectRow(0);

    const struct {
        const char* name;
        std::vector<std::string> shown;  // column 0 after the click, top down
        int selected;                    // the row of ア
    } clicks[] = {
        {"first click ascending", {"B", "ｱ", "ア"}, 2},
        {"second click descending", {"ア", "ｱ", "B"}, 0},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        // The selection follows the order and not the row number. ア starts selected in row 0, goes
        // to row 2 with the first click and is back in row 0 after the second, and the table's
        // item at that index must be the same order each time.
        ClickHeader(0);
        EXPECT_EQ(ColumnTexts(0), click.shown);
        EXPECT_EQ(Window_->SelectedRow(), click.selected);
        EXPECT_EQ(Window_->Orders().Item(click.selected).ID, "\x83\x41");
        // The menus bring the state of their entries up to date when they are about to show.
        // Sending the signal does that without opening them, so isEnabled() speaks for the present
        // selection.
        for (QMenu* menu : Window_->menuBar()->findChildren<QMenu*>()) emit menu->aboutToShow();
        EXPECT_TRUE(Window_->MenuCommand(kChangeItem)->isEnabled());
        std::vector<std::string> ids;
        for (const std::string& shown : click.shown) ids.push_back(Sjis(shown.c_str()));
        EXPECT_EQ(StoredIds(), ids);
    }
}

TEST_F(DesktopTest, DeleteAsksFirstAndStoresOnYes) {
    const std::int64_t t = Clock_.now + 3600;
    WriteSettings({{"A", 1, t}, {"B", 1, t + 60}});
    ASSERT_TRUE(MakeWindow().Start());
    SelectRow(0);

    // Each answer serves one question, so a new one is laid ready before each command. Both
    // questions are collected at the end, where asked[1] is the one answered with Yes.
    SetNextAnswer(MessageButton::No);
    Window_->RunCommand(kDeleteItem);
    EXPECT_EQ(Window_->Orders().UsedCount(), 2);

    SetNextAnswer(MessageButton::Yes);
    Window_->RunCommand(kDeleteItem);
    const auto asked = TakeAnsweredMessages();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, U("商品情報を削除しますか？"));
    EXPECT_EQ(asked[1].caption, U("確認"));
    EXPECT_EQ(ColumnTexts(0), (std::vector<std::string>{"B"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"B"}));
}

TEST_F(DesktopTest, MenusGrayAndContextMenuFollowTheSelection) {
    WriteSettings({{"A", 1, Clock_.now + 3600}});
    ASSERT_TRUE(MakeWindow().Start());
    for (QMenu* menu : Window_->menuBar()->findChildren<QMenu*>()) emit menu->aboutToShow();
    EXPECT_FALSE(Window_->MenuCommand(kChangeItem)->isEnabled());
    // The caller owns the menu. It is built for the selection of the moment, so without a selected
    // row the commands for an order are absent, not just gray.
    std::unique_ptr<QMenu> bare(Window_->BuildContextMenu());
    EXPECT_EQ(bare->actions().size(), 6);  // add, separator, account, settings, separator, about

    SelectRow(0);
    for (QMenu* menu : Window_->menuBar()->findChildren<QMenu*>()) emit menu->aboutToShow();
    for (int id : {kOpenItemPage, kChangeItem, kDeleteItem})
        EXPECT_TRUE(Window_->MenuCommand(id)->isEnabled());
    std::unique_ptr<QMenu> full(Window_->BuildContextMenu());
    EXPECT_EQ(full->defaultAction()->text(), U("商品ページを開く(&O)"));
}

TEST_F(DesktopTest, OnlyWebAddressesAndFoundHelpTextsAreOpened) {
    const std::int64_t t = Clock_.now + 3600;
    WriteSettings({{"A", 1, t}});
    // MakeWindow names the test's folder as the one place to look for help texts. This file is
    // thus what the help command finds, while the text of the terms is not written and cannot be
    // found.
    std::ofstream(SettingsPath().parent_path() / std::filesystem::path(u8"キボロですの使い方.txt"))
        << "usage";
    ASSERT_TRUE(MakeWindow().Start());
    OpenedUrls opened;

    SelectRow(0);
    Window_->RunCommand(kOpenItemPage);
    // Changed in the table directly, so the second try uses the same row and command and differs
    // only in the scheme of the address.
    Window_->Orders().Item(0).URL = "javascript:alert(1)";
    Window_->RunCommand(kOpenItemPage);
    Window_->RunCommand(kHelp);
    Window_->RunCommand(kTerms);  // not present: nothing

    // Four commands, two openings: the item's web page and the help text. The javascript: address
    // and the text that is not there leave no trace in the list.
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0].toString(), QStringLiteral("http://item.example/A/"));
    EXPECT_TRUE(opened.urls[1].isLocalFile());
    EXPECT_TRUE(opened.urls[1].toLocalFile().endsWith(U("キボロですの使い方.txt")));
}

TEST_F(DesktopTest, EnterAndEscapeNeverCloseTheWindow) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    QSignalSpy finished(Window_.get(), &CkiboroDlg::Finished);
    QTest::keyClick(Window_.get(), Qt::Key_Escape);
    QTest::keyClick(Window_->List(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(Window_->isVisible());
    Window_->close();
    // Shows that the spy does see the signal when the window really closes, so the zero above
    // means something.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DesktopTest, TheCaptionShowsTheClock) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    // Can be computed once, before the wait, because the test's clock stands still. The caption
    // itself is only set when the window's own timer ticks, hence the wait.
    const QString expected = U("キボロ(きぼろ)です ") + ToQString(core::FormatLocalTime(Clock_.now));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window_->windowTitle() == expected; }, 5000));
}

// --- receipts ---

// Records what each receipt dialog shows as it opens (its values by control id), and closes it.
class ReceiptDialogWatcher : public QObject {
  public:
    ReceiptDialogWatcher() { qApp->installEventFilter(this); }
    ~ReceiptDialogWatcher() override { qApp->removeEventFilter(this); }
    std::vector<std::map<int, QString>> shown;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<ReceiptDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog) return false;
        // The texts are copied while the dialog is being shown, since it is closed right after and
        // may be gone by the time the test compares them.
        std::map<int, QString> values;
        for (int id :
             {ReceiptDialog::kId, ReceiptDialog::kUrl, ReceiptDialog::kRetries, ReceiptDialog::kResult})
            values[id] = FindControl<QLabel>(dialog, id)->text();
        shown.push_back(values);
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

// A right click on row through the platform's mouse path, which opens the list's context menu,
// then a click on the entry with text.
void ChooseFromContextMenu(CkiboroDlg& window, int row, const QString& text) {
    // The clicks go to the native window and not to a widget, so Qt itself finds the widget under
    // the pointer and makes the context menu event from the right click. This needs an exposed
    // window.
    QWindow* handle = window.windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(handle));
    QTreeWidget* list = window.List();
    const QPoint cell = list->visualItemRect(list->topLevelItem(row)).center();
    // The cell's place is known in the list's viewport, but the click needs the window's
    // coordinates. The way over global coordinates accounts for the menu bar and the header above
    // the rows.
    QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier,
                      handle->mapFromGlobal(list->viewport()->mapToGlobal(cell)));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->windowHandle()));
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == text) chosen = action;
    ASSERT_NE(chosen, nullptr) << text.toStdString();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(chosen).center());
}

TEST_F(DesktopTest, TheContextMenuShowsTheSelectedOrdersNewestReceiptOrSaysThereIsNone) {
    const std::int64_t t = Clock_.now + 3600;
    WriteSettings({{"A", 1, t}, {"B", 1, t + 60}});
    const std::filesystem::path folder = core::ReceiptFolder(SettingsPath());
    const auto save = [&](const std::string& url, int retries, int second) {
        // The receipts share the ID "A" and differ in address, age and number of retries. The
        // retries serve as the mark by which the test recognizes which receipt the dialog shows.
        core::Receipt receipt;
        receipt.id = "A";
        receipt.url = url;
        receipt.retries = retries;
        receipt.reason = "time limit";
        const core::Result<std::filesystem::path> saved =
            core::SaveReceipt(folder, receipt, std::nullopt,
                              std::chrono::system_clock::time_point(std::chrono::seconds(second)));
        EXPECT_TRUE(saved) << saved.error().reason;
        return saved ? *saved : std::filesystem::path();
    };
    // Four candidates, of which the one with 2 retries must win. The one with 4 is the newest but
    // its file is overwritten with broken text, the one with 3 belongs to another address, and of
    // the two left, second 200 is newer than second 100.
    save("http://item.example/A/", 1, 100);
    save("http://item.example/A/", 2, 200);      // the newest of this order
    save("http://item.example/other/", 3, 300);  // the same ID at another address
    std::ofstream(save("http://item.example/A/", 4, 400), std::ios::trunc) << "{damaged";
    ASSERT_TRUE(MakeWindow().Start());
    const QString entry = U("注文結果の表示(&R)...");

    std::unique_ptr<QMenu> bare(Window_->BuildContextMenu());
    for (const QAction* action : bare->actions()) EXPECT_NE(action->text(), entry);

    ReceiptDialogWatcher watcher;
    // No row has been selected so far, and without a selection the menu lacks this entry, as just
    // checked. That the entry can be chosen shows that the right click selects the row it hits.
    ChooseFromContextMenu(*Window_, 0, entry);
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0][ReceiptDialog::kId], U("A"));
    EXPECT_EQ(watcher.shown[0][ReceiptDialog::kUrl], U("http://item.example/A/"));
    EXPECT_EQ(watcher.shown[0][ReceiptDialog::kRetries], U("2 回"));
    EXPECT_EQ(watcher.shown[0][ReceiptDialog::kResult], U("失敗 (time limit)"));

    SetNextAnswer(MessageButton::Ok);
    ChooseFromContextMenu(*Window_, 1, entry);
    const auto told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, U("この商品の注文結果はまだありません。"));
    // Order B has no receipt, so the message comes in place of a dialog and the count stays at the
    // one from order A.
    EXPECT_EQ(watcher.shown.size(), 1u);
}

TEST_F(DesktopTest, StartingAndClosingUntouchedLeavesTheLayoutAsStored) {
    const struct {
        const char* name;
        const char* layout;  // extra lines of section "Setting" and after it
    } files[] = {
        {"rectangles and an automatic name column",
         "LEFT=30\r\nTOP=40\r\nRIGHT=630\r\nBOTTOM=440\r\nCOLUMN0=100\r\nCOLUMN1=0\r\nCOLUMN2=50\r\n"
         "COLUMN3=90\r\n[AutoOrderSetting]\r\nTOP=5\r\nLEFT=6\r\nRIGHT=507\r\nBOTTOM=308\r\n"},
        {"no layout stored yet", ""},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        WriteSettings({}, file.layout);
        // Taken from the file as written and not from the table of cases, so that the empty layout
        // is compared as "no key at all": a run must not add keys either.
        const auto before = StoredLayout();
        ASSERT_TRUE(MakeWindow().Start());
        QCoreApplication::processEvents();
        // Opening the window may have armed the timer by its own placing and sizing. Firing it
        // makes that store happen now, so the comparison covers it as well as the store at
        // closing.
        if (LayoutStoreTimer_.Armed()) LayoutStoreTimer_.Fire();
        Window_->close();
        EXPECT_EQ(StoredLayout(), before);
        Window_.reset();
    }
}

TEST_F(DesktopTest, ADragOfTheWindowIsStoredOnceItRests) {
    WriteSettings({}, "LEFT=30\r\nTOP=40\r\nRIGHT=630\r\nBOTTOM=440\r\n");
    ASSERT_TRUE(MakeWindow().Start());
    QCoreApplication::processEvents();
    const auto before = StoredLayout();
    // Twenty moves of 5 to the right and 3 down, from (30, 40) to (30 + 100, 40 + 60) = (130,
    // 100), which is the place checked at the end.
    for (int step = 1; step <= 20; ++step) DragWindowTo(QPoint(30 + 5 * step, 40 + 3 * step));
    EXPECT_EQ(StoredLayout(), before) << "nothing is stored while the window moves";

    ASSERT_TRUE(LayoutStoreTimer_.Armed());
    // The timer runs out only when the test says so. The unchanged file above is therefore not a
    // matter of speed, and this call stands for the moment when the window has come to rest.
    LayoutStoreTimer_.Fire();
    const QRect placed = Window_->geometry();
    auto layout = StoredLayout();
    EXPECT_EQ(layout["Setting/LEFT"], std::to_string(placed.left()));
    EXPECT_EQ(layout["Setting/TOP"], std::to_string(placed.top()));
    // The file holds the edge just past the window, left plus width. QRect::right() would be one
    // less and must not be used in its place.
    EXPECT_EQ(layout["Setting/RIGHT"], std::to_string(placed.left() + placed.width()));
    EXPECT_EQ(placed.topLeft(), QPoint(130, 100));
}

TEST_F(DesktopTest, ADragEndingJustBeforeMinimizingIsStoredWithItsRectangle) {
    WriteSettings({}, "LEFT=30\r\nTOP=40\r\nRIGHT=630\r\nBOTTOM=440\r\n");
    ASSERT_TRUE(MakeWindow().Start());
    QCoreApplication::processEvents();
    DragWindowTo(QPoint(150, 90));
    ASSERT_TRUE(LayoutStoreTimer_.Armed());
    // Minimizing does not wait for the timer: it stores the pending layout at once and disarms it.
    // What is stored is the place the drag ended at, (150, 90), and not anything the minimized
    // state reports.
    Window_->showMinimized();
    EXPECT_FALSE(LayoutStoreTimer_.Armed());
    EXPECT_EQ(StoredLayout()["Setting/LEFT"], "150");
    EXPECT_EQ(StoredLayout()["Setting/TOP"], "90");
}

// --- notification area ---

TEST_F(DesktopTest, StartingMinimizedNeverShowsTheWindowUntilTheIconIsClicked) {
    WriteSettings({}, "Minimize=1\r\n");
    // The argument tells the window that a notification area is there, whatever the offscreen
    // platform itself offers.
    ASSERT_TRUE(MakeWindow(true).Start());
    EXPECT_FALSE(Window_->isVisible());
    EXPECT_TRUE(Window_->TrayIconShown());

    // Nothing can be clicked offscreen, so the test sends the signal a click on the icon would
    // cause. The window then appears and the icon goes: one takes the place of the other.
    emit Window_->TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window_->isVisible(); }, 5000));
    EXPECT_FALSE(Window_->TrayIconShown());
    const QList<QAction*> menu = Window_->TrayMenu()->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), U("ウィンドウの表示(&V)"));
    EXPECT_EQ(menu[1]->text(), U("終了(&X)"));
}

TEST_F(DesktopTest, MinimizingHidesIntoTheNotificationArea) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow(true).Start());
    Window_->showMinimized();
    // Hiding follows the change to the minimized state and may need the event loop, so it is
    // waited for and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window_->isVisible(); }, 5000));
    EXPECT_TRUE(Window_->TrayIconShown());
}

// --- the drop target ---

TEST_F(DesktopTest, TheDropTargetTakesDragsThatOfferText) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    QMimeData text;
    text.setText(QStringLiteral("https://example.org/page"));
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("png"));

    QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window_.get(), &enterText);
    EXPECT_TRUE(enterText.isAccepted());
    // A drop is accepted by what the drag offers, not by where the link leads: this address is no
    // marketplace page and is still taken. What becomes of such a link is decided afterwards.
    QDropEvent dropText(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window_.get(), &dropText);
    EXPECT_TRUE(dropText.isAccepted());

    QDragEnterEvent enterImage(QPoint(10, 10), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window_.get(), &enterImage);
    EXPECT_FALSE(enterImage.isAccepted());
}

// --- the change dialog and the checks of OK ---

TEST_F(DesktopTest, ChangeKeepsStartedEmptiesStatusAndShowsTheTimeAgain) {
    const std::int64_t t = Clock_.now + 3600;
    WriteSettings({{"A", 1, t, "x"}});
    ASSERT_TRUE(MakeWindow().Start());
    // Set in the table by hand, as the settings file does not carry it. OK must leave this flag
    // alone while it empties the status "x", and with the status gone the last column falls back
    // to the order's time.
    Window_->Orders().Item(0).Started = 1;

    CAddItemDialog* dialog = ChangeRow(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), U("商品の変更"));
    // In a change the address is fixed and its page is not read again, but it can still be looked
    // at.
    EXPECT_FALSE(dialog->Control(kGetItemInfo)->isEnabled());
    EXPECT_TRUE(dialog->Control(kShowPage)->isEnabled());
    EXPECT_TRUE(static_cast<QLineEdit*>(dialog->Control(kUrl))->isReadOnly());
    static_cast<QLineEdit*>(dialog->Control(kQuantity))->setText(QStringLiteral("5"));
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);

    EXPECT_EQ(Window_->OpenItemDialog(), nullptr);
    const core::OrderItem& changed = Window_->Orders().Item(0);
    EXPECT_EQ(changed.Started, 1);
    EXPECT_EQ(changed.Status, "");
    EXPECT_EQ(changed.OrderCnt, 5);
    EXPECT_EQ(ColumnTexts(3), (std::vector<std::string>{core::FormatLocalTime(t)}));
    EXPECT_EQ(Window_->SelectedRow(), 0);
}

TEST_F(DesktopTest, ChangeModeShowsTheOptionsDecodedAndFixed) {
    WriteSettings({{"A", 1, Clock_.now + 3600}});
    {
        // Option values as the page's forms carry them: percent-encoded EUC-JP, or plain.
        std::ofstream out(SettingsPath(), std::ios::binary | std::ios::app);
        // The file ends inside section "1", the only order, so appended keys belong to that order.
        out << "Option1_Type=select\r\nOption1_Value=%C0%D6\r\nOption1_Name=color\r\n"
            << "Option2_Type=radio\r\nOption2_Value=M\r\nOption2_Name=size\r\n";
    }
    ASSERT_TRUE(MakeWindow().Start());
    CAddItemDialog* dialog = ChangeRow(0);
    ASSERT_NE(dialog, nullptr);
    const struct {
        int id;
        const char* shown;
    } rows[] = {{kOption1, "赤"}, {kOption1 + 1, "M"}};
    for (const auto& row : rows) {
        auto* list = static_cast<QComboBox*>(dialog->Control(row.id));
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->currentText(), U(row.shown));
        // Each list holds just the stored choice and is disabled, since without a new read there
        // are no other choices to offer.
        EXPECT_FALSE(list->isEnabled());
    }
    EXPECT_EQ(static_cast<QComboBox*>(dialog->Control(kOption1 + 2))->count(), 0);
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);
    // Only the display is decoded. OK must keep the value exactly as the page's form carried it,
    // because that is the form in which it was stored.
    EXPECT_EQ(Window_->Orders().Item(0).Options[0].Value, "%C0%D6");
}

TEST_F(DesktopTest, AColumnResizeStoresTheLayoutOnceTheDragRests) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    // 62 changes of width, from 150 to 211, stand for one drag. The file must stay without the key
    // during them and then hold only the last width.
    for (int width = 150; width <= 211; ++width) Window_->List()->header()->resizeSection(3, width);
    EXPECT_EQ(StoredLayout().count("Setting/COLUMN3"), 0u);
    ASSERT_TRUE(LayoutStoreTimer_.Armed());
    LayoutStoreTimer_.Fire();
    EXPECT_EQ(StoredLayout()["Setting/COLUMN3"], "211");
}

TEST_F(DesktopTest, ADueOrderWithoutAccountGetsTheMissingAccountStatus) {
    {
        // Written here by hand because WriteSettings always puts an account into the file. The
        // order lies 20 seconds ahead on a clock that stands still, yet gets its status within the
        // 5 seconds waited below, so the scheduler takes an order up before its second comes.
        std::ofstream out(SettingsPath(), std::ios::binary);
        out << "[Setting]\r\nAgree=1\r\n[1]\r\nID=A\r\nURL=http://item.example/A/\r\nOrderCnt=1\r\nOrderTime="
            << Clock_.now + 20 << "\r\n";
    }
    // A start without an account opens the account dialog, which has to be closed for the run to
    // go on.
    DialogCloser<CRakutenUserInfoDialog> accountDialogs;
    ASSERT_TRUE(MakeWindow().Start());
    const QString expected = ToQString(core::kStatusNoAccount);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window_->List()->topLevelItem(0)->text(3) == expected; }, 5000));
    // The order was turned away before a run began, so it does not count as started.
    EXPECT_EQ(Window_->Orders().Item(0).Started, 0);
}

TEST_F(DesktopTest, OkChecksTimeAheadDistanceAndQuantityInThatOrder) {
    // The order "NOON" lies 7200 seconds ahead and "MINE", the one being changed, 600 seconds
    // after it.
    const std::int64_t noon = Clock_.now + 7200;
    struct Case {
        const char* name;
        std::int64_t time;
        const char* quantity;
        const char* message;  // nullptr: accepted
    };
    const char* early = "動作日時は現在より10秒以上後にしてください。";
    const char* close = "すでに登録されている動作日時から30秒以上間を開けてください。";
    const char* count = "個数は1～99にしてください。";
    // The limits are met exactly from both sides: 10 seconds ahead passes and 9 does not, 30
    // seconds from the other order passes and 29 does not. The quantity cases use noon + 300,
    // which is 300 seconds from both orders, so only the quantity can be refused. "12abc" counts
    // as 12, while "abc" gives no number in range. An order's own old time does not stand in its
    // way. With time 9 and quantity 0 both wrong, the message is about the time.
    const Case cases[] = {
        {"exactly ten seconds ahead", Clock_.now + 10, "1", nullptr},
        {"nine seconds ahead", Clock_.now + 9, "1", early},
        {"too early wins over a bad quantity", Clock_.now + 9, "0", early},
        {"29 seconds before another", noon - 29, "1", close},
        {"29 seconds after another", noon + 29, "1", close},
        {"30 seconds before another", noon - 30, "1", nullptr},
        {"30 seconds after another", noon + 30, "1", nullptr},
        {"its own old time", noon + 600, "1", nullptr},
        {"quantity 0", noon + 300, "0", count},
        {"quantity 100", noon + 300, "100", count},
        {"quantity without digits", noon + 300, "abc", count},
        {"quantity 99", noon + 300, "99", nullptr},
        {"leading digits count", noon + 300, "12abc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because an accepted change alters the stored orders.
        WriteSettings({{"NOON", 1, noon}, {"MINE", 1, noon + 600}});
        MakeWindow();
        ASSERT_TRUE(Window_->Start());
        CAddItemDialog* dialog = ChangeRow(1);
        ASSERT_NE(dialog, nullptr);
        SetTime(dialog, c.time);
        static_cast<QLineEdit*>(dialog->Control(kQuantity))->setText(QString::fromUtf8(c.quantity));
        if (c.message) SetNextAnswer(MessageButton::Ok);
        QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);
        // Collected in both branches: an accepted case must also show that no message came up.
        const auto told = TakeAnsweredMessages();
        if (c.message) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].text, U(c.message));
            EXPECT_EQ(told[0].caption, U("確認"));
            // A refusal leaves the same dialog open with its input, so the person can correct it.
            // The test has to close it itself before the window goes.
            EXPECT_EQ(Window_->OpenItemDialog(), dialog);
            dialog->reject();
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(Window_->OpenItemDialog(), nullptr);
            EXPECT_EQ(Window_->Orders().Item(1).OrderTime, c.time);
        }
        Window_.reset();
    }
}

TEST_F(DesktopTest, TheAddCommandRefusesAFullTable) {
    std::vector<Order> orders;
    std::vector<std::string> ids;
    // All IDs are made before the first pointer to one is taken. A vector that grows moves its
    // strings, and pointers from c_str() taken earlier would then dangle.
    for (int i = 0; i < OrderTable::kCapacity; ++i) ids.push_back("ID" + std::to_string(i));
    for (int i = 0; i < OrderTable::kCapacity; ++i)
        orders.push_back({ids[static_cast<std::size_t>(i)].c_str(), 1, Clock_.now + 3600 + 60 * i});
    WriteSettings(orders);
    ASSERT_TRUE(MakeWindow().Start());
    SetNextAnswer(MessageButton::Ok);
    Window_->RunCommand(kAddItem);
    const auto told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, U("これ以上商品を追加できません。"));
    // The table is checked before the dialog is made, so the person is not led through input that
    // could not be kept.
    EXPECT_EQ(Window_->OpenItemDialog(), nullptr);
}

// --- dropped links and the add dialog on the simulator ---

class DesktopSimTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ASSERT_EQ(Sim_.Start(), "");
        // Overwrites the default endpoints before a window is made, so both the main window and
        // its order windows turn to the simulator.
        ASSERT_FALSE(core::LoadEndpoints(Sim_.EndpointsPath(), Endpoints_));
    }

    // The simulator's account, these lines of "Setting" and sections after it, and one order of the
    // simulator's item that falls due at once and whose second comes secondsAhead from now.
    void WriteAccountAndOrder(const std::string& setting, const std::string& sections, int secondsAhead) {
        // Real time is taken again. The scheduler reads Clock_, but the order window waits by the
        // system's clock unless OrderClock_ is set, so the two have to agree when the order's
        // second is written.
        Clock_.now = QDateTime::currentSecsSinceEpoch();
        std::ofstream out(SettingsPath(), std::ios::binary);
        out << "[Setting]\r\nAgree=1\r\nUserID=test-user\r\nPassword=" << core::ScramblePassword("test-pass")
            << "\r\n"
            << setting << sections
            << "[1]\r\nID=10000002\r\nURL=" << Sim_.Url("item", "/sim-shop/units-item/")
            << "\r\nName=units\r\nOrderCnt=2\r\nOrderTime=" << Clock_.now + secondsAhead << "\r\n";
    }

    QString ShownStatus() const { return Window_->List()->topLevelItem(0)->text(3); }

    test::MarketSim Sim_;
};

// The status bar's word on the signed-in profile.
QString SignedInWord(CkiboroDlg& window) {
    // Found by the start of its text. An empty result means no such label is there, which no
    // expected word equals.
    for (auto* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->text().startsWith(U("マーケット:"))) return label->text();
    }
    return {};
}

TEST_F(DesktopSimTest, TheMenuSignsInThroughTheWindowAndOutAgainAndTheStatusBarSaysSo) {
    // An hour ahead, so the order does not come due and start a sign-in of its own while the test
    // signs in and out.
    WriteAccountAndOrder("", "", 3600);
    ASSERT_TRUE(MakeWindow().Start());
    EXPECT_EQ(SignedInWord(*Window_), U("マーケット: 未ログイン")) << "no profile yet";
    QAction* signIn = nullptr;
    for (QAction* action : Window_->menuBar()->actions().front()->menu()->actions()) {
        if (action->text() == U("マーケットにログイン(&L)...")) signIn = action;
    }
    ASSERT_NE(signIn, nullptr);

    // The window fills the ID and the password and closes once the basket application greets the
    // member.
    signIn->trigger();
    // Read right after the trigger, without a wait: the command runs the whole sign-in, event loop
    // included, and returns once it is over. The simulator's count shows that one login form was
    // sent.
    EXPECT_EQ(SignedInWord(*Window_), U("マーケット: ログイン中"));
    EXPECT_EQ(Sim_.Requests("account-login").size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The window is looked for by its title among those still visible, as it may linger
            // hidden or be gone altogether.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowTitle() == U("マーケットにログイン") && widget->isVisible()) return false;
            }
            return true;
        },
        5000));

    Window_->RunCommand(kSignOut);
    EXPECT_EQ(SignedInWord(*Window_), U("マーケット: 未ログイン"));
}

TEST_F(DesktopSimTest, TheSignInWindowLeavesACodeToThePersonAndClosesOnceSignedIn) {
    ASSERT_EQ(Sim_.SetScenarios("login-code"), "");
    WriteAccountAndOrder("", "", 3600);
    ASSERT_TRUE(MakeWindow().Start());
    // The person at the window: once the login asks for the e-mailed code, types it and goes on.
    int shownCodeStep = 0;
    // RunCommand does not return until the sign-in is over, so the person's part has to come from
    // a timer that ticks inside the command's event loop. The script does nothing and returns
    // false until the field for the code is on the page.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* signIn = Window_->findChild<SignInWindow*>();
        auto* view = signIn ? signIn->findChild<QWebEngineView*>() : nullptr;
        if (!view || !signIn->isVisible()) return;
        // The value goes in through the prototype's setter, because a page framework may have
        // placed its own on the element, and the input event then tells the page that something
        // was typed.
        view->page()->runJavaScript(QStringLiteral("(function () {"
                                                   " var code = document.getElementById('verification_code');"
                                                   " if (!code) return false;"
                                                   " Object.getOwnPropertyDescriptor(HTMLInputElement."
                                                   "prototype, 'value').set.call(code, '123456');"
                                                   " code.dispatchEvent(new Event('input', {bubbles: true}));"
                                                   " document.querySelector('[role=button]').click();"
                                                   " return true;"
                                                   "})()"),
                                    [&](const QVariant& done) { shownCodeStep += done.toBool() ? 1 : 0; });
    });
    person.start(200);
    Window_->RunCommand(kSignIn);
    person.stop();
    // At least once and not exactly once: the page may still show the field at a later tick, and
    // the script would then enter the code again.
    EXPECT_GE(shownCodeStep, 1) << "the login asked for the code, and kiboro left it to the person";
    EXPECT_EQ(SignedInWord(*Window_), U("マーケット: ログイン中"));
    auto* signIn = Window_->findChild<SignInWindow*>();
    // Either state counts as closed, the object deleted or still there but hidden.
    EXPECT_TRUE(!signIn || !signIn->isVisible()) << "the window closed once signed in";
}

TEST_F(DesktopSimTest, ADroppedLinkOpensTheAddDialogWhichReadsEveryItem) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    const std::string url = Sim_.Url("item", "/sim-shop/multi-item/");
    // Lines of text/uri-list end with CR LF. The ending must not become part of the address, which
    // the comparison of added.URL at the end of the test also covers.
    Drop(QStringLiteral("text/uri-list"), QByteArray::fromStdString(url + "\r\n"));
    // The page is read by the real browser, hence the long limit. ReadsFinished_ serves here
    // because the drop opens the dialog and the test has no pointer to it yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadsFinished_ == 1; }, 60000));
    CAddItemDialog* dialog = Window_->OpenItemDialog();
    ASSERT_NE(dialog, nullptr);

    auto* names = static_cast<QComboBox*>(dialog->Control(kItemName));
    ASSERT_EQ(names->count(), 3);
    EXPECT_EQ(names->itemText(0), U("まとめ商品A"));
    EXPECT_EQ(names->currentIndex(), 0);
    EXPECT_EQ(static_cast<QLabel*>(dialog->Control(kShopName))->text(), U("シミュレータ商店"));
    EXPECT_TRUE(dialog->Control(kOk)->isEnabled());
    auto* size = static_cast<QComboBox*>(dialog->Control(kOption1));
    EXPECT_TRUE(size->isEnabled());
    EXPECT_EQ(size->count(), 3);

    // The second item: its own price and options; the shop stays the first item's.
    names->setCurrentIndex(1);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // test sends it itself.
    emit names->activated(1);
    EXPECT_TRUE(static_cast<QLabel*>(dialog->Control(kPrice))->text().contains(U("2,000")));
    EXPECT_EQ(static_cast<QComboBox*>(dialog->Control(kOption1))->count(), 3);
    // The second item has a single option, so the next list is disabled and must not keep the
    // first item's choices usable.
    EXPECT_FALSE(dialog->Control(kOption1 + 1)->isEnabled());
    static_cast<QComboBox*>(dialog->Control(kOption1))->setCurrentIndex(1);

    // No time sale: one hour from the read.
    const QDateTime proposed(static_cast<QDateEdit*>(dialog->Control(kOrderDate))->date(),
                             static_cast<QTimeEdit*>(dialog->Control(kOrderTimeOfDay))->time());
    // Exact to the second, because the proposal is reckoned from the test's clock, which has not
    // moved during the read.
    EXPECT_EQ(proposed.toSecsSinceEpoch(), Clock_.now + 3600);

    static_cast<QLineEdit*>(dialog->Control(kQuantity))->setText(QStringLiteral("2"));
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);
    ASSERT_EQ(Window_->Orders().UsedCount(), 1);
    const core::OrderItem& added = Window_->Orders().Item(0);
    EXPECT_EQ(added.ID, "10000012");
    EXPECT_EQ(added.OrderCnt, 2);
    EXPECT_EQ(added.URL, url);
    ASSERT_GE(added.OptionCount, 1);
    // The second entry of the list was chosen above, index 1. The order must carry the value the
    // form sends for it, which is not necessarily the text shown.
    EXPECT_EQ(added.Options[0].Value, added.Options[0].ChoiceValues[1]);
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"10000012"}));
}

TEST_F(DesktopSimTest, ALinkDroppedOnAnOpenAddDialogIsReadThere) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    Window_->RunCommand(kAddItem);
    CAddItemDialog* dialog = Window_->OpenItemDialog();
    ASSERT_NE(dialog, nullptr);
    // With an empty address there is nothing to read, and without a read item there is nothing to
    // add.
    EXPECT_FALSE(dialog->Control(kGetItemInfo)->isEnabled());
    EXPECT_FALSE(dialog->Control(kOk)->isEnabled());

    // A sale that starts tomorrow is proposed for its start.
    const std::string url = Sim_.Url("item", "/sim-shop/timesale-item/?sale_in=1440");
    // Firefox's text/x-moz-url holds the address, a line feed and the page's title in UTF-16. The
    // data is therefore passed as the string's 16-bit units, two bytes for each.
    const QString mozUrl = ToQString(url) + QStringLiteral("\n") + U("タイムセール");
    Drop(QStringLiteral("text/x-moz-url"),
         QByteArray(reinterpret_cast<const char*>(mozUrl.utf16()), mozUrl.size() * 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadsFinished_ == 1; }, 60000));
    EXPECT_EQ(Window_->OpenItemDialog(), dialog);
    EXPECT_EQ(static_cast<QLineEdit*>(dialog->Control(kUrl))->text(), ToQString(url));
    const QDateTime proposed(static_cast<QDateEdit*>(dialog->Control(kOrderDate))->date(),
                             static_cast<QTimeEdit*>(dialog->Control(kOrderTimeOfDay))->time());
    // sale_in=1440 is a day in minutes. Without the sale the proposal would be one hour ahead, so
    // more than 23 hours shows that the sale's start was taken, with an hour to spare for the
    // difference between the simulator's time and the test's.
    EXPECT_GT(proposed.toSecsSinceEpoch(), Clock_.now + 23 * 3600);

    // Editing the address takes the candidates away.
    static_cast<QLineEdit*>(dialog->Control(kUrl))->setText(ToQString(url) + QStringLiteral("x"));
    EXPECT_FALSE(dialog->Control(kOk)->isEnabled());
    EXPECT_TRUE(dialog->Control(kGetItemInfo)->isEnabled());
    dialog->reject();
}

TEST_F(DesktopSimTest, OnlyTheFirstFourOptionsAreChosenTheRestStayEmpty) {
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    Window_->RunCommand(kAddItem);
    CAddItemDialog* dialog = Window_->OpenItemDialog();
    ASSERT_NE(dialog, nullptr);
    // Hands the address over directly, without a drop, as how it arrives does not matter to this
    // test.
    dialog->AcceptUrl(Sim_.Url("item", "/sim-shop/generated/?forms=1&options=6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadsFinished_ == 1; }, 60000));
    for (int k = 0; k < kShownOptions; ++k) {
        auto* list = static_cast<QComboBox*>(dialog->Control(kOption1 + k));
        EXPECT_EQ(list->count(), 5);
        // A different entry for each list: list 0 takes entry 0, "v1", up to list 3 with entry 3,
        // "v4". A value stored under the wrong option would show in the comparison below.
        list->setCurrentIndex(k);
    }
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);
    ASSERT_EQ(Window_->Orders().UsedCount(), 1);
    const core::OrderItem& added = Window_->Orders().Item(0);
    ASSERT_EQ(added.OptionCount, 6);
    for (int k = 0; k < kShownOptions; ++k)
        EXPECT_EQ(added.Options[static_cast<std::size_t>(k)].Value, "v" + std::to_string(k + 1));
    // The page has six options but the dialog has lists for four. The last two are kept in the
    // order with an empty value, so their number still matches the page.
    EXPECT_EQ(added.Options[4].Value, "");
    EXPECT_EQ(added.Options[5].Value, "");
}

TEST_F(DesktopSimTest, ADueOrderRunsThroughTheSimulatorAndItsOutcomeIsShownAndStored) {
    // The simulated time server runs 0.75 seconds behind, which makes this PC 0.750 seconds ahead.
    // That is the figure the status bar must name at the end.
    Sim_.SetClockOffset(-0.75);  // this PC's clock is ahead of the time server's
    Clock_.now = QDateTime::currentSecsSinceEpoch();
    {
        std::ofstream out(SettingsPath(), std::ios::binary);
        out << "[Setting]\r\nAgree=1\r\nUserID=test-user\r\nPassword=" << core::ScramblePassword("test-pass")
            << "\r\n[1]\r\nID=10000002\r\nURL=" << Sim_.Url("item", "/sim-shop/units-item/")
            << "\r\nName=units\r\nOrderCnt=2\r\nOrderTime=" << Clock_.now + 3 << "\r\n";
    }
    ASSERT_TRUE(MakeWindow().Start());
    const QString succeeded = ToQString(core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Window_->List()->topLevelItem(0)->text(3) == succeeded; }, 90000));
    EXPECT_EQ(Window_->Orders().Item(0).Started, 1);
    // One order must lead to exactly one purchase.
    EXPECT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_EQ(Window_->statusBar()->currentMessage(),
              QStringLiteral(
                  "PCの時計が時刻サーバーより 0.750 秒進んでいます。時計を合わせるか、設定の「時刻サーバーの"
                  "時計で注文する」を使ってください。"));
    AppSettings stored;
    OrderTable table;
    ASSERT_FALSE(LoadSettings(SettingsPath(), stored, table));
    // The file holds the same outcome as the list, so it survives a restart.
    EXPECT_EQ(table.Item(0).Status, core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
}

// With the clock correction, a time server an hour ahead is not believed: the order goes by this
// PC's clock, and the status bar says why.
TEST_F(DesktopSimTest, ClockCorrectionRefusingAnHourOffSaysSoInTheStatusBar) {
    Sim_.SetClockOffset(3600);
    WriteAccountAndOrder("ClockCorrection=1\r\n", "", 3);
    ASSERT_TRUE(MakeWindow().Start());
    const QString succeeded = ToQString(core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownStatus() == succeeded; }, 90000));
    const QString message = Window_->statusBar()->currentMessage();
    // The difference is measured and may come out a little under or over 3600 seconds. Both 3599
    // and 3600 begin with a 3, so only that digit is checked, and the fixed end of the sentence
    // separately.
    EXPECT_TRUE(message.startsWith(QStringLiteral("PCの時計が時刻サーバーより 3"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(
        "秒遅れています。ずれが大きすぎるため、注文はPCの時計で行います。PCの時計を合わせてください。")))
        << message.toStdString();
    ASSERT_EQ(Sim_.Commits().size(), 1u);
}

TEST_F(DesktopSimTest, AnOrderStoresTheOrderWindowRectangleOnlyWhenTheUserMovedIt) {
    // The file names the edges in another order than Rect, which takes left, top, right, bottom.
    // These lines are therefore Rect{40, 50, 540, 450}.
    const char* stored = "[AutoOrderSetting]\r\nTOP=50\r\nLEFT=40\r\nRIGHT=540\r\nBOTTOM=450\r\n";
    const struct {
        const char* name;
        const char* showOrderWindow;
        const char* sections;
        Rect expected;
    } cases[] = {
        {"hidden, none stored", "0", "", Rect{}},
        {"hidden, one stored", "0", stored, Rect{40, 50, 540, 450}},
        {"shown, none stored", "1", "", Rect{}},
        {"shown, one stored", "1", stored, Rect{40, 50, 540, 450}},
    };
    const QString succeeded = ToQString(core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last number puts the order two seconds ahead. Nobody moves the order window in these
        // four cases, so what was stored must come back unchanged, and where nothing was stored
        // the rectangle stays empty even though a window was opened.
        WriteAccountAndOrder(std::string("ShowOrderWindow=") + c.showOrderWindow + "\r\n", c.sections, 2);
        ASSERT_TRUE(MakeWindow().Start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownStatus() == succeeded; }, 60000));
        // Closing is the last occasion on which the layout can be stored, so the file is read only
        // after it.
        Window_->close();
        AppSettings settings;
        OrderTable table;
        ASSERT_FALSE(LoadSettings(SettingsPath(), settings, table));
        EXPECT_EQ(table.Item(0).Status, core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
        EXPECT_EQ(settings.OrderWindowRect, c.expected);
        Window_.reset();
    }
}

TEST_F(DesktopSimTest, AStoreAskedForDuringTheOrderSecondWaitsUntilTheFormHasBeenSent) {
    test::WaitSignallingClock orderClock;
    OrderClock_ = &orderClock;
    WriteAccountAndOrder("LEFT=30\r\nTOP=40\r\nRIGHT=630\r\nBOTTOM=440\r\n", "", 2);
    // All is watched before the start: on a busy machine the first poll, and the order window with
    // it, may come before the start has returned to the event loop.
    MakeWindow();

    // Inside the wait the user drags the main window and the drag rests: nothing is stored yet.
    bool draggedInTheWait = false;
    // Called from within the order window's wait for its second, the moment that must not be
    // disturbed by writing to the disk.
    orderClock.onFirstRead = [&] {
        const auto before = StoredLayout();
        DragWindowTo(QPoint(200, 120));
        ASSERT_TRUE(LayoutStoreTimer_.Armed());
        // The timer runs out during the wait, yet the file stays as it was: the store is only
        // noted and made up for once the form has gone out.
        LayoutStoreTimer_.Fire();
        EXPECT_EQ(StoredLayout(), before);
        draggedInTheWait = true;
    };
    // At each page the order window loads: the basket forms the marketplace has received, and the
    // stored left edge. The order is ended once the basket page is there.
    struct Load {
        std::size_t basketForms;
        std::string storedLeft;
    };
    std::vector<Load> loads;
    // The order window is made by the runner, out of the test's reach, so the test follows the
    // signals: opened, then started, when its browser view exists, then each page loaded. The
    // dialog is the context of the inner connections, so they end with it.
    QObject::connect(
        &Window_->Scheduler().Runner(), &order::QtOrderRunner::OrderWindowOpened,
        [&](CAutoOrderDialog* dialog) {
            QObject::connect(dialog, &CAutoOrderDialog::Started, dialog, [&, dialog] {
                auto* view = dialog->findChild<QWebEngineView*>();
                ASSERT_NE(view, nullptr);
                QObject::connect(view, &QWebEngineView::loadFinished, dialog, [&, dialog] {
                    loads.push_back({Sim_.Requests("basket-form").size(), StoredLayout()["Setting/LEFT"]});
                    // The first page that finds a basket form received is the answer to it.
                    // Cancelling there ends the run before anything is bought, which is why the
                    // status waited for is that of an order not committed.
                    if (loads.back().basketForms > 0) dialog->Cancel();
                });
            });
        });

    ASSERT_TRUE(Window_->Start());
    QCoreApplication::processEvents();
    if (LayoutStoreTimer_.Armed()) LayoutStoreTimer_.Fire();

    const QString failed = ToQString(core::OrderScheduler::ResultStatus(core::OrderOutcome::NotCommitted));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownStatus() == failed; }, 60000))
        << "DEBUG status=" << ShownStatus().toStdString() << " loads=" << loads.size()
        << " dragged=" << draggedInTheWait << " forms=" << Sim_.Requests("basket-form").size()
        << " reqs=" << Sim_.Requests().size();
    EXPECT_TRUE(draggedInTheWait);
    ASSERT_GE(loads.size(), 2u);
    // The pages before the last belong to the time before the form: no form received and the old
    // edge 30 in the file. Written as i + 1 < size() because size() - 1 would wrap round for an
    // empty list.
    for (std::size_t i = 0; i + 1 < loads.size(); ++i) {
        EXPECT_EQ(loads[i].basketForms, 0u);
        EXPECT_EQ(loads[i].storedLeft, "30");
    }
    EXPECT_EQ(loads.back().basketForms, 1u);
    EXPECT_EQ(loads.back().storedLeft, "200") << "stored as soon as the form's answer has loaded";
}

TEST_F(DesktopSimTest, DuringAReadTheDialogIsBusyAndACancelEndsTheRead) {
    // The simulator answers item pages slowly here, so the read is still running while the busy
    // state is looked at.
    ASSERT_EQ(Sim_.SetScenarios("slow-item=1500"), "");
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    Window_->RunCommand(kAddItem);
    CAddItemDialog* dialog = Window_->OpenItemDialog();
    ASSERT_NE(dialog, nullptr);
    QSignalSpy finished(dialog, &QDialog::finished);
    QSignalSpy readFinished(dialog, &CAddItemDialog::ReadFinished);
    static_cast<QLineEdit*>(dialog->Control(kUrl))
        ->setText(ToQString(Sim_.Url("item", "/sim-shop/option-item/")));

    // The click starts the read and returns: the dialog shows it is busy meanwhile.
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kGetItemInfo)), Qt::LeftButton);
    EXPECT_TRUE(dialog->Reading());
    EXPECT_FALSE(dialog->Control(kGetItemInfo)->isEnabled());
    EXPECT_FALSE(dialog->Control(kShowPage)->isEnabled());
    EXPECT_TRUE(dialog->findChild<QProgressBar*>()->isVisible());
    // The override cursor belongs to the whole application. If a cancelled read did not take it
    // back, the busy pointer would stay over the main window too.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    dialog->reject();
    // Checked without letting the event loop run, so closing cannot depend on the read coming to
    // an end first.
    EXPECT_EQ(finished.count(), 1) << "a cancel during a read closes the dialog at once";
    EXPECT_FALSE(dialog->Reading());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A cancelled read does not count as finished and raises no message: the person asked for the
    // end and need not be told of it.
    EXPECT_EQ(readFinished.count(), 0);
    EXPECT_TRUE(TakeAnsweredMessages().empty());
}

TEST_F(DesktopSimTest, LinksDroppedDuringAChangeOrFromOtherSitesChangeNothing) {
    WriteSettings({{"A", 1, Clock_.now + 3600}});
    ASSERT_TRUE(MakeWindow().Start());
    // The window accepts the drop itself, as it offers text, but the address is not one of the
    // marketplace's. No dialog opens and nothing is kept for later.
    Drop(QStringLiteral("text/plain"), QByteArray("https://example.org/page"));
    EXPECT_EQ(Window_->OpenItemDialog(), nullptr);
    EXPECT_EQ(Window_->PendingUrl(), "");

    CAddItemDialog* dialog = ChangeRow(0);
    ASSERT_NE(dialog, nullptr);
    // This link would open the add dialog if no dialog were open. During a change it is let go
    // altogether: the field keeps its address, no read starts, and PendingUrl stays empty, so it
    // does not come up after the dialog closes either.
    Drop(QStringLiteral("text/plain"), QByteArray::fromStdString(Sim_.Url("item", "/sim-shop/multi-item/")));
    EXPECT_EQ(static_cast<QLineEdit*>(dialog->Control(kUrl))->text(),
              QStringLiteral("http://item.example/A/"));
    EXPECT_FALSE(dialog->Reading());
    EXPECT_EQ(Window_->PendingUrl(), "");
    dialog->reject();
}

// --- the desktop's buses: outcome notifications and the sleep inhibitor ---

TEST_F(DesktopTest, TheSleepInhibitorIsHeldUntilTheLastWaitingOrderIsDeleted) {
    // The macro ends the test when the helper failed. Without it the test would go on with buses
    // that are only half set up.
    ASSERT_NO_FATAL_FAILURE(UsePrivateBuses());
    WriteSettings({{"A", 1, Clock_.now + 3600}, {"B", 1, Clock_.now + 7200}});
    ASSERT_TRUE(MakeWindow().Start());
    ASSERT_NO_FATAL_FAILURE(ExpectInhibitCalls(1));
    // logind gives out a file descriptor and keeps the inhibitor until it is closed. Released(0)
    // asks about the one handed out for the first call.
    EXPECT_FALSE(Logind_.Released(0));

    SelectRow(0);
    SetNextAnswer(MessageButton::Yes);
    Window_->RunCommand(kDeleteItem);
    ASSERT_EQ(ColumnTexts(0), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(Logind_.Released(0)) << "B still waits";

    SelectRow(0);
    SetNextAnswer(MessageButton::Yes);
    Window_->RunCommand(kDeleteItem);
    ASSERT_EQ(Window_->Orders().UsedCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logind_.Released(0); }, 10000));
    // Still a single call: the inhibitor was held across the first deletion and not given back and
    // asked for again.
    EXPECT_EQ(Logind_.calls.size(), 1);
    EXPECT_TRUE(Notifications_.calls.isEmpty());
}

// A kiboro killed during an order left the entry's status as the run began; Started is not stored.
TEST_F(DesktopTest, ARunThatEndedWithKiboroGetsItsOwnOutcomeAtTheStartOnceItsSecondHasCome) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateBuses());
    const std::string started(core::kStatusStarted);
    // Both orders carry the status of a run that has begun. They differ in time: A's second passed
    // 5 seconds ago, so its order may have gone out and the run counts as interrupted. B's is an
    // hour ahead, so nothing can have been sent and its status stays.
    WriteSettings({{"A", 1, Clock_.now - 5, started.c_str()}, {"B", 1, Clock_.now + 3600, started.c_str()}});
    ASSERT_TRUE(MakeWindow().Start());

    // By the scheduler's first poll, at once after the start.
    const std::string interrupted(core::kStatusInterrupted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window_->Orders().Item(0).Status == interrupted; }, 5000));
    EXPECT_EQ(ColumnTexts(3), (std::vector<std::string>{
                                  "注文の途中で終了しました（注文履歴を確認してください）", "自動注文開始"}));
    AppSettings settings;
    OrderTable table;
    ASSERT_FALSE(LoadSettings(SettingsPath(), settings, table));
    EXPECT_EQ(table.Item(0).Status, interrupted);
    EXPECT_EQ(table.Item(1).Status, started) << "its order has not gone out yet: it runs at its time";
    const std::optional<core::Receipt> receipt =
        core::NewestReceiptFor(core::ReceiptFolder(SettingsPath()), "A", "http://item.example/A/");
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->result, core::ReceiptResult::Failure);
    EXPECT_EQ(receipt->reason, "interrupted");
    // No receipt for B, since no run of it has ended.
    EXPECT_FALSE(core::NewestReceiptFor(core::ReceiptFolder(SettingsPath()), "B", "http://item.example/B/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10000));
    ASSERT_EQ(Notifications_.calls.size(), 1);
    EXPECT_EQ(Notifications_.calls[0].summary, U("A name"));
    EXPECT_EQ(Notifications_.calls[0].body, U("注文の途中で終了しました（注文履歴を確認してください）"));
}

TEST_F(DesktopTest, ADueOrderWithoutAnAccountIsToldOnTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateBuses());
    DialogCloser<CRakutenUserInfoDialog> accountDialogs;
    {
        std::ofstream out(SettingsPath(), std::ios::binary);
        // The name is written in CP932 like the rest of the file, and the notification must show
        // it decoded. No account is given, so the order, ten seconds ahead, is turned away when
        // the scheduler takes it up.
        out << "[Setting]\r\nAgree=1\r\n[1]\r\nID=A\r\nURL=http://item.example/A/\r\nName=" << Sjis("商品 A")
            << "\r\nOrderCnt=1\r\nOrderTime=" << Clock_.now + 10 << "\r\n";
    }
    ASSERT_TRUE(MakeWindow().Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10000));
    EXPECT_EQ(Notifications_.calls[0].summary, U("商品 A"));
    EXPECT_EQ(Notifications_.calls[0].body,
              U("楽天ユーザー情報が設定されていないため、注文を行いませんでした。"));
    EXPECT_EQ(Window_->Orders().Item(0).Status, std::string(core::kStatusNoAccount));
}

TEST_F(DesktopSimTest, AnAddedOrderHoldsTheSleepInhibitorUntilItsSecondHasPassed) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateBuses());
    WriteSettings({});
    ASSERT_TRUE(MakeWindow().Start());
    // A tick of the clock has looked at the empty list: nothing is asked for.
    const QString caption = U("キボロ(きぼろ)です ") + ToQString(core::FormatLocalTime(Clock_.now));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window_->windowTitle() == caption; }, 5000));
    // Means something only after the wait above: before the first tick the list would be empty of
    // calls in any case.
    EXPECT_TRUE(Logind_.calls.isEmpty());

    Window_->RunCommand(kAddItem);
    CAddItemDialog* dialog = Window_->OpenItemDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->AcceptUrl(Sim_.Url("item", "/sim-shop/units-item/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadsFinished_ == 1; }, 60000));
    QTest::mouseClick(static_cast<QPushButton*>(dialog->Control(kOk)), Qt::LeftButton);
    ASSERT_EQ(Window_->Orders().UsedCount(), 1);
    // OK was pressed with the time the dialog proposed, which lies ahead, so the new order is one
    // to stay awake for.
    ASSERT_NO_FATAL_FAILURE(ExpectInhibitCalls(1));
    EXPECT_FALSE(Logind_.Released(0));

    // Its second passes on the clock the scheduler reads: released at the next tick.
    Clock_.now = Window_->Orders().Item(0).OrderTime + 1;
    // The test's clock jumps one second past the order's time, which ends the reason to keep the
    // machine awake without the order being deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logind_.Released(0); }, 10000));
    EXPECT_EQ(Logind_.calls.size(), 1);
}

TEST_F(DesktopSimTest, AnOrderThatRanIsToldOnTheDesktopAndNoLongerKeepsTheMachineAwake) {
    ASSERT_NO_FATAL_FAILURE(UsePrivateBuses());
    WriteAccountAndOrder("", "", 3);
    ASSERT_TRUE(MakeWindow().Start());
    // Even an order that is seconds away gets its inhibitor, and it is asked for before the
    // outcome is waited for.
    ASSERT_NO_FATAL_FAILURE(ExpectInhibitCalls(1));

    const QString succeeded = ToQString(core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownStatus() == succeeded; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifications_.calls.isEmpty(); }, 10000));
    // One run gives one notification. Its heading is the order's name from the settings file.
    ASSERT_EQ(Notifications_.calls.size(), 1);
    EXPECT_EQ(Notifications_.calls[0].summary, QStringLiteral("units"));
    // The outcome, then when the form went out, from the run's receipt.
    EXPECT_TRUE(test::SuccessWithTheFormsTime().match(Notifications_.calls[0].body).hasMatch())
        << Notifications_.calls[0].body.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logind_.Released(0); }, 10000));
    // Nothing waits any more after the run, so no second inhibitor is asked for.
    EXPECT_EQ(Logind_.calls.size(), 1);
}

}  // namespace
}  // namespace kiboro

#include "KiboroDlgTest.moc"
