#pragma once
// The main window: the list of scheduled orders with its menus and commands, the scheduler's timers,
// the notification icon and the drop target for links.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppSettings.h"
#include "core/Endpoints.h"
#include "core/OrderTable.h"
#include "core/SettingsStoreQueue.h"
#include "desktop/MyOleDropTarget.h"
#include "dialogs/AddItemDialog.h"
#include "dialogs/DesktopBus.h"
#include "order/AccountSignIn.h"
#include "order/AutoOrderDialog.h"
#include "order/OrderSecondListener.h"
#include "order/QtScheduler.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QWebEngineProfile;

namespace kiboro {

namespace core {
class Clock;
}  // namespace core
class KeyringPasswordAtStart;
class OrderNotifier;
class SleepInhibitor;

// Command ids of the menus.
namespace command_ids {
inline constexpr int kOpenItemPage = 32779;
inline constexpr int kAddItem = 32780;
inline constexpr int kChangeItem = 32781;
inline constexpr int kDeleteItem = 32782;
inline constexpr int kSettings = 32783;
inline constexpr int kHelp = 32784;
inline constexpr int kTerms = 32785;
inline constexpr int kHomePage = 32786;
inline constexpr int kAbout = 32787;
inline constexpr int kShowWindow = 32789;
inline constexpr int kExit = 32790;
inline constexpr int kUserInfo = 32791;
inline constexpr int kUpdate = 32793;
inline constexpr int kShowReceipt = 32794;
inline constexpr int kSignIn = 32795;
inline constexpr int kSignOut = 32796;
}  // namespace command_ids

// Where the window finds what it works with.
struct DesktopContext {
    std::filesystem::path SettingsPath;
    core::Endpoints endpoints;
    // Folders searched, in order, for the usage and terms texts.
    std::vector<std::filesystem::path> HelpFolders;
    const core::Clock* clock = nullptr;
    // What each order window gets; its log path is set from SettingsPath.
    OrderWindowContext orderWindow;
    // Whether the desktop offers a notification area; without one, minimizing just minimizes.
    bool TrayAvailable = false;
    // The timer after which a burst of moves, resizes or column drags is stored; nullptr: one of
    // the window's own event loop.
    core::OneShotTimer* layoutStoreTimer = nullptr;
    // Where the keyring, the outcome notifications and the sleep inhibitor are reached; a connection
    // that is not connected: none.
    DesktopBus SessionBus{QDBusConnection(QString())};
    DesktopBus SystemBus{QDBusConnection(QString())};
};

class CkiboroDlg : public QMainWindow,
                   private core::LayoutSource,
                   private core::SchedulerHost,
                   private order::OrderSecondListener,
                   private order::OrderRunEvents {
    Q_OBJECT
  public:
    static constexpr int kColumns = 4;

    explicit CkiboroDlg(DesktopContext context, QWidget* parent = nullptr);
    ~CkiboroDlg() override;

    // Loads the settings, asks for the terms when they were never accepted, builds the list, places
    // the window, starts the timers and shows the window (unless it starts in the notification area).
    // Returns false when the program ends instead, with nothing stored and ExitCode(): 0 when the
    // terms were declined, 1 when the settings file exists but cannot be read (told in a message box).
    bool Start();
    int ExitCode() const { return ExitCode_; }

    // Runs a menu command by its id.
    void RunCommand(int id);

    // Handles the text of a link dropped on the window.
    void OnUrlDropped(const std::string& text);

    void RefreshList(int select = -1);
    void SortByColumn(int column);
    int SelectedRow() const;

    QTreeWidget* List() const { return List_; }
    QAction* MenuCommand(int id) const;
    QMenu* BuildContextMenu();
    QMenu* TrayMenu() const { return TrayMenu_; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon_; }
    bool TrayIconShown() const;
    CAddItemDialog* OpenItemDialog() const { return OpenItemDialog_; }
    const std::string& PendingUrl() const { return PendingUrl_; }
    core::OrderTable& Orders() { return Orders_; }
    core::AppSettings& Settings() { return Settings_; }
    const std::string& Title() const { return Title_; }
    order::QtScheduler& Scheduler() { return *Scheduler_; }

    // Stores the settings file in the given mode, with this window's layout: at once, or, while an
    // order waits for its second, once its form has been sent.
    void Store(core::StoreMode mode);

  signals:
    // The program should end with this exit code (exit command, close box, notification menu).
    void Finished(int code);
    // An add or change dialog has opened (tests and the screenshot tool drive it).
    void ItemDialogOpened(CAddItemDialog* dialog);

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  public:
    void setVisible(bool visible) override;

  private:
    // LayoutSource
    bool StartupDone() const override { return StartupDone_; }
    bool IsMinimized() const override { return isMinimized() && !StoringBeforeMinimize_; }
    core::Rect MainWindowRect() const override;
    std::optional<core::ColumnWidthArray> ColumnWidths() const override;

    // core::SchedulerHost
    void SetRowStatus(int slot) override;
    void StoreFull() override { Store(core::StoreMode::FullRewrite); }
    bool MainWindowMinimized() const override { return isMinimized(); }
    void SetToolWindowStyle(bool on) override;
    void SetCaption(const std::string& caption) override;
    void OnOrderDue(int slot) override;
    void OnOrderFinished(int slot, const core::OrderRunResult& result) override;
    void OnOrderInterrupted(int slot) override;
    void OnOrderChecked(int slot, const std::string& problems) override;
    // order::OrderRunEvents: an order left to the person is told by a critical notification.
    void OrderHandedToPerson(const core::OrderItem& order, const std::string& reason) override;
    // order::OrderRunEvents: a PC clock far off the time server's is shown in the status bar.
    void ClockChecked(const std::optional<core::ReceiptClock>& clock, bool corrected,
                      const std::string& problem) override;

    // Run by HideTimer_, after minimizing and at a start in the notification area.
    void HideMainWindow();

    // order::OrderSecondListener
    void OrderSecondAhead() override { Stores_->Hold(); }
    void OrderSecondPassed() override { Stores_->Release(); }

    void WriteSettingsFile(core::StoreMode mode);
    void StoreLayoutWhenQuiet();

    void BuildMenus();
    void BuildList();
    void PlaceWindow();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void UpdateMenuGraying();

    void OnOpenItemPage();
    void OnAddItem();
    void OnChangeItem();
    void OnDeleteItem();
    void OnShowReceipt();
    void OnUserInfo();
    void OnSettings();
    void OnOpenHelpText(std::string_view fileName);
    void OnShowWindow();
    void OnSignIn();
    void OnSignOut();
    // The signed-in profile of the settings file, made at the first call, or why its folder cannot
    // be used; Profile tells that in a message box and gives nullptr.
    core::Result<QWebEngineProfile*> TakeProfile();
    QWebEngineProfile* Profile();
    // Asks the basket application whether the profile is signed in and shows the answer in the
    // status bar; not while an order runs, which its nested waits must not wait behind.
    void CheckSignedIn();
    void ShowSignedIn(std::optional<order::SignedInState> state);
    void End();

    DesktopContext Context_;
    const core::Clock& Clock_;
    core::OrderTable Orders_;
    core::AppSettings Settings_;
    std::string Title_;
    bool StartupDone_ = false;
    // False until the window has been shown once: the move and resize that the first show delivers
    // report the start's own placement and count as part of the start.
    bool Placed_ = false;
    // The layout store waiting when the window is minimized runs with the rectangle it had.
    bool StoringBeforeMinimize_ = false;
    bool ShowAllowed_ = false;
    int ExitCode_ = 0;
    // The status bar's text about the store that failed last; empty while stores succeed.
    QString StoreFailure_;
    std::string PendingUrl_;
    QPointer<CAddItemDialog> OpenItemDialog_;
    std::array<bool, 10> SortDescending_{};

    QTreeWidget* List_ = nullptr;
    std::array<QAction*, 18> MenuCommands_{};
    QLabel* SignedIn_ = nullptr;  // the status bar's word on the signed-in profile
    // What the status bar last learnt of the profile; the automatic check goes by it, since asking
    // the profile runs a nested event loop that the scheduler must not wait in.
    std::optional<order::SignedInState> KnownSignedIn_;
    QWebEngineProfile* Profile_ = nullptr;
    QMenu* TrayMenu_ = nullptr;
    QSystemTrayIcon* TrayIcon_ = nullptr;
    QTimer* HideTimer_ = nullptr;
    std::unique_ptr<core::OneShotTimer> OwnLayoutStoreTimer_;
    std::unique_ptr<core::SettingsStoreQueue> Stores_;
    CMyOleDropTarget DropTarget_;
    order::QtScheduler* Scheduler_ = nullptr;
    OrderNotifier* Notifier_ = nullptr;
    SleepInhibitor* SleepInhibitor_ = nullptr;
    KeyringPasswordAtStart* PasswordAtStart_ = nullptr;
};

}  // namespace kiboro
