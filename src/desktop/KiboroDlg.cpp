/*
 * Runs the main window around one order table: it loads the table, shows a row for each order,
 * lets the scheduler work on it and writes changes back to the settings file. Row numbers equal
 * slot numbers, and the commands use a selected row directly as an index into Orders_, so code
 * that moves rows or slots must keep both in step. The constructor wires up the helpers; Start
 * loads the data and builds menus and list. Menus, tray icon and double clicks go through
 * RunCommand. Changes to orders or settings are stored at once, layout changes after a pause.
 */
#include "desktop/KiboroDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "browser/webengine/QtOneShotTimer.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandLine.h"
#include "core/Clock.h"
#include "core/SettingsFilePath.h"
#include "desktop/OrderNotifier.h"
#include "desktop/SignInWindow.h"
#include "desktop/SleepInhibitor.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/AddItemDialog.h"
#include "dialogs/MessageBox.h"
#include "dialogs/PasswordKeyring.h"
#include "dialogs/RakutenUserInfoDialog.h"
#include "dialogs/ReceiptDialog.h"
#include "dialogs/SettingDialog.h"
#include "dialogs/UpdateDialog.h"
#include "dialogs/WaitCursor.h"
#include "dialogs/WebAddress.h"
#include "item/ItemUrl.h"
#include "order/OrderLog.h"
#include "order/SignedInCheck.h"
#include "qt/QtText.h"
#include "text/Cp932.h"
#include "text/Cp932Compare.h"

namespace kiboro {

using core::StoreMode;

namespace {

using namespace command_ids;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A minimized window hides into the notification area this long after minimizing.
constexpr int kHideDelayMs = 100;
// 過去の動作日時です
constexpr std::string_view kPastMarker =
    "\x89\xdf\x8b\x8e\x82\xcc\x93\xae\x8d\xec\x93\xfa\x8e\x9e\x82\xc5\x82\xb7";
// A window or column drag reports every pixel; the layout is stored once the drag has rested this
// long.
constexpr std::chrono::milliseconds kLayoutStoreDelay{300};
// The template's size, 334 x 198 dialog units, in pixels at the usual font.
constexpr QSize kDefaultSize(585, 400);

// The text is UTF-8 and is null for a separator; "&" marks the access key.
struct MenuEntry {
    int id;  // 0: a separator
    const char* text;
};

// The order here is the order on screen. An id other than 0 also gives the action's place in
// MenuCommands_, counted from kOpenItemPage.
constexpr MenuEntry kFileMenu[] = {
    {kOpenItemPage, "商品ページを開く(&O)"},
    {0, nullptr},
    {kAddItem, "商品の追加(&A)..."},
    {kChangeItem, "商品の変更(&H)..."},
    {kDeleteItem, "商品の削除(&D)..."},
    {0, nullptr},
    {kUserInfo, "楽天会員情報の設定(&U)..."},
    {kSignIn, "マーケットにログイン(&L)..."},
    {kSignOut, "マーケットからログアウト(&T)"},
    {kSettings, "設定(&S)..."},
    {0, nullptr},
    {kExit, "終了(&X)"},
};

constexpr MenuEntry kHelpMenu[] = {
    {kHelp, "使い方を見る(&H)"},
    {kTerms, "使用許諾を見る(&L)"},
    {0, nullptr},
    {kUpdate, "アップデートの確認(&U)..."},
    {kHomePage, "キボロですのページを開く(&W)"},
    {0, nullptr},
    {kAbout, "バージョン情報(&A)..."},
};

// The row image carries its own transparency (no colour key needed).
QIcon RowIcon() { return QIcon(QStringLiteral(":/kiboro/row.png")); }

// A row of the list. Rows sort by the text they show in the sorted column, ordered as the code
// page orders multibyte text.
class OrderRow final : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Needs a row that is already in a list, because the sorted column is asked from the widget.
    // The count column is compared as text too, not as a number.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget()->sortColumn();
        return CompareCp932(FromQString(text(column)), FromQString(other.text(column))) < 0;
    }
};

// The slot a row showed before a sort.
constexpr int kSlotRole = Qt::UserRole;

}  // namespace

CkiboroDlg::CkiboroDlg(DesktopContext context, QWidget* parent)
    : QMainWindow(parent), Context_(std::move(context)), Clock_(*Context_.clock) {
    // Puts all slots into the cleared state, used or not, before anything can read them.
    for (int i = 0; i < core::OrderTable::kCapacity; ++i) core::ClearRecord(Orders_.Item(i));
    Title_ = std::string(core::kAppTitle);
    setWindowTitle(ToQString(Title_));
    setWindowIcon(QIcon(QStringLiteral(":/kiboro/kiboro.png")));
    resize(kDefaultSize);

    // A timer handed in through the context is used instead of an own one. Either way it has to
    // exist before Stores_, which is given it.
    core::OneShotTimer* layoutStoreTimer = Context_.layoutStoreTimer;
    if (!layoutStoreTimer) {
        OwnLayoutStoreTimer_ = std::make_unique<QtOneShotTimer>();
        layoutStoreTimer = OwnLayoutStoreTimer_.get();
    }
    Stores_ = std::make_unique<core::SettingsStoreQueue>([this](StoreMode mode) { WriteSettingsFile(mode); },
                                                         *layoutStoreTimer, kLayoutStoreDelay);

    HideTimer_ = new QTimer(this);
    HideTimer_->setSingleShot(true);
    HideTimer_->setInterval(kHideDelayMs);
    // The delay lets the window system finish minimizing before the window is hidden. OnShowWindow
    // stops the timer, so a window called back in the meantime stays.
    connect(HideTimer_, &QTimer::timeout, this, [this] { HideMainWindow(); });

    // A copy of the caller's context, completed with what this window knows and then moved into
    // the scheduler.
    OrderWindowContext orderWindow = Context_.orderWindow;
    orderWindow.logPath = order::OrderLogPath(Context_.SettingsPath);
    orderWindow.receiptFolder = core::ReceiptFolder(Context_.SettingsPath);
    orderWindow.secondListener = this;
    orderWindow.events = this;
    // No message box in the middle of an order: the order's receipt and status say it.
    orderWindow.signedInProfile = [this] {
        // TakeProfile rather than Profile, since Profile would open a message box on failure. Here
        // a failure becomes a null profile.
        const core::Result<QWebEngineProfile*> profile = TakeProfile();
        return profile ? *profile : nullptr;
    };
    orderWindow.personAtScreen = true;
    // The scheduler's parent is this window: it owns the order windows and is disabled while one runs.
    Scheduler_ = new order::QtScheduler(Orders_, Settings_, Clock_, static_cast<core::SchedulerHost&>(*this),
                                        std::move(orderWindow), this);
    // Without a notification service the icon tells, where the window sits in the notification area.
    Notifier_ = new OrderNotifier(
        Context_.SessionBus,
        [this](const QString& title, const QString& body) {
            if (TrayIconShown()) TrayIcon_->showMessage(title, body, windowIcon());
        },
        this);
    // Yes for a confirmed sign-in alone. While a check runs KnownSignedIn_ is empty, and that
    // answers no, as do the signed-out and unknown states.
    Scheduler_->SetSignedInQuery([this] { return KnownSignedIn_ == order::SignedInState::SignedIn; });
    // Comes after the scheduler because it is given it.
    SleepInhibitor_ = new SleepInhibitor(Orders_, Clock_, *Scheduler_, Context_.SystemBus, this);
}

CkiboroDlg::~CkiboroDlg() { RemoveTrayIcon(); }

// The steps depend on their order: the settings come first, nothing is stored before the terms are
// accepted, and the list must exist before the window is placed or the scheduler starts. False
// means the caller should end with ExitCode().
bool CkiboroDlg::Start() {
    // Until this is set again near the end, a changed column width is not taken for the person's
    // doing and is not stored.
    StartupDone_ = false;
    // An empty list in place of orders that could not be read would be stored over them at the next
    // change: the program ends instead, and writes nothing.
    if (const core::MaybeError error = core::LoadSettings(Context_.SettingsPath, Settings_, Orders_)) {
        Tell(this,
             ToQString(Title_) + U("を起動できませんでした。\n") + QString::fromStdString(error->reason),
             ToQString(Title_));
        ExitCode_ = 1;
        return false;
    }

    if (Settings_.Agree == 0) {
        const QString text =
            U("使用許諾(ダウンロードしたソフトウェアをご使用される前に.txt)\n\r"
              "をご覧になり、使用許諾に同意されますか？");
        const QString caption = QLatin1Char('"') + ToQString(Title_) + QLatin1Char('"') + U("使用許諾確認");
        // Anything but a clear yes ends the start, and the question comes back next time because
        // Agree is still 0.
        if (Ask(this, text, caption, MessageButton::No) != MessageButton::Yes) return false;
        Settings_.Agree = 1;
        Store(StoreMode::SettingsOnly);
    }

    BuildMenus();
    BuildList();
    RefreshList();
    SetStaysOnTop(this, Settings_.TopFlg != 0);
    PlaceWindow();

    // A dropped text goes through OnUrlDropped, which decides between a new dialog and the one
    // already open.
    DropTarget_.Register(this, [this](const std::string& text) { OnUrlDropped(text); });

    // Hiding needs a notification area. Without one the window is shown minimized at the end of
    // Start, so that it can still be reached.
    const bool startHidden = Settings_.Minimize == 1;
    if (startHidden && Context_.TrayAvailable) {
        // The window is not shown in this case. When the timer fires, HideMainWindow opens the
        // gate in setVisible for later shows.
        HideTimer_->start();
        AddTrayIcon();
    } else {
        ShowAllowed_ = true;
    }
    // SortByColumn flips the flag before it sorts, so the first click on a column sorts upwards.
    SortDescending_.fill(true);
    StartupDone_ = true;

    // Queued rather than called, because OnUserInfo uses PasswordAtStart_, which is created just
    // below.
    if (Settings_.UserID.empty()) QTimer::singleShot(0, this, [this] { RunCommand(kUserInfo); });
    // Only once the terms are accepted: what it settles is stored.
    PasswordAtStart_ = new KeyringPasswordAtStart(PasswordKeyring(Context_.SettingsPath, Context_.SessionBus),
                                                  Settings_, this);
    PasswordAtStart_->Start([this](const KeyringPasswordAtStart::Settled& settled) {
        if (settled.storeNow) Store(StoreMode::SettingsOnly);
        if (!settled.text.isEmpty()) Inform(this, settled.text, U("確認"));
    });
    // From here on orders can fall due, so the table, the list and the password lookup have to be
    // in place.
    Scheduler_->Start();

    // ShowSignedIn writes into this label, so it has to exist before the first check or result.
    SignedIn_ = new QLabel(this);
    statusBar()->addPermanentWidget(SignedIn_);
    // No profile yet: nobody signed in, and no browser needs to start to say so.
    if (std::filesystem::exists(core::BrowserProfileFolder(Context_.SettingsPath)))
        QTimer::singleShot(0, this, [this] { CheckSignedIn(); });
    else
        ShowSignedIn(order::SignedInState::SignedOut);

    // With a hidden start ShowAllowed_ is still false here, and nothing is shown.
    if (ShowAllowed_) {
        if (startHidden)
            showMinimized();  // no notification area to hide in
        else
            show();
    }
    return true;
}

void CkiboroDlg::BuildMenus() {
    auto fill = [this](QMenu* menu, const auto& entries) {
        for (const MenuEntry& entry : entries) {
            if (entry.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(U(entry.text));
            action->setData(entry.id);
            // The ids must run on without a gap from kOpenItemPage and fit the array, as nothing
            // checks the index here.
            MenuCommands_[static_cast<std::size_t>(entry.id - kOpenItemPage)] = action;
            connect(action, &QAction::triggered, this, [this, id = entry.id] { RunCommand(id); });
        }
        // The selection sends no signal to the menus; what can be chosen is worked out each time a
        // menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenuGraying(); });
    };
    fill(menuBar()->addMenu(U("ファイル(&F)")), kFileMenu);
    fill(menuBar()->addMenu(U("ヘルプ(&H)")), kHelpMenu);
    UpdateMenuGraying();
}

// Null for an id outside the array and for one that no menu entry fills, so callers test the
// result.
QAction* CkiboroDlg::MenuCommand(int id) const {
    const int index = id - kOpenItemPage;
    if (index < 0 || index >= static_cast<int>(MenuCommands_.size())) return nullptr;
    return MenuCommands_[static_cast<std::size_t>(index)];
}

void CkiboroDlg::UpdateMenuGraying() {
    const bool selected = SelectedRow() >= 0;
    for (int id : {kOpenItemPage, kChangeItem, kDeleteItem})
        if (QAction* action = MenuCommand(id)) action->setEnabled(selected);
}

void CkiboroDlg::BuildList() {
    List_ = new QTreeWidget(this);
    List_->setObjectName(QStringLiteral("1000"));
    List_->setColumnCount(kColumns);
    List_->setHeaderLabels({U("商品コード"), U("商品名"), U("個数"), U("動作日時/結果")});
    List_->setRootIsDecorated(false);
    List_->setUniformRowHeights(true);
    List_->setSelectionMode(QAbstractItemView::SingleSelection);
    List_->setSelectionBehavior(QAbstractItemView::SelectRows);
    List_->setAllColumnsShowFocus(true);
    List_->setIconSize(QSize(16, 16));
    // The widget must not sort by itself: rows would then move without their slots. SortByColumn
    // does both.
    List_->setSortingEnabled(false);
    List_->setContextMenuPolicy(Qt::CustomContextMenu);
    List_->header()->setSectionsClickable(true);
    List_->header()->setSortIndicatorShown(false);
    List_->header()->setStretchLastSection(false);
    setCentralWidget(List_);

    core::ColumnWidthArray widths = Settings_.ColumnWidths;
    // A stored 0 means that no width has been set for the name column yet.
    if (widths[1] == 0) {
        // The name column takes what the window's width leaves.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2;
        // For example, a 585 pixel window with 20 for the scroll bar and frame and 300 for the
        // other columns leaves 265. A narrow window gives 0 instead of a negative width.
        widths[1] = std::max(0, width() - scrollBar - frame - widths[0] - widths[2] - widths[3]);
    }
    for (int c = 0; c < kColumns; ++c) List_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    // Keeps the computed name width, so that Settings_ does not go on holding 0.
    Settings_.ColumnWidths = widths;

    // Connected after the widths are set, so setting them does not count as a resize by the
    // person.
    connect(List_->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    connect(List_->header(), &QHeaderView::sectionResized, this, [this] {
        if (!StartupDone_) return;
        Settings_.MainRect = MainWindowRect();
        StoreLayoutWhenQuiet();
    });
    connect(List_, &QTreeWidget::itemDoubleClicked, this, [this] { RunCommand(kOpenItemPage); });
    connect(List_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildContextMenu();
        menu->popup(List_->viewport()->mapToGlobal(at));
    });
}

// Built anew for each right click, so its entries fit the selection of that moment and nothing
// needs graying.
QMenu* CkiboroDlg::BuildContextMenu() {
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = SelectedRow() >= 0;
    auto add = [this, menu](int id, const char* text) {
        QAction* action = menu->addAction(U(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        return action;
    };
    if (selected) {
        menu->setDefaultAction(add(kOpenItemPage, "商品ページを開く(&O)"));
        menu->addSeparator();
    }
    add(kAddItem, "商品の追加(&D)...");
    if (selected) {
        add(kChangeItem, "商品の変更(&H)...");
        add(kDeleteItem, "商品の削除(&D)...");
        add(kShowReceipt, "注文結果の表示(&R)...");
    }
    menu->addSeparator();
    add(kUserInfo, "楽天会員情報の設定(&U)...");
    add(kSettings, "設定(&S)...");
    menu->addSeparator();
    add(kAbout, "バージョン情報(&A)...");
    return menu;
}

// Gives the selected row, which is also the slot, or -1 without a list or a selection. Commands
// that need an order return on -1.
int CkiboroDlg::SelectedRow() const {
    if (!List_) return -1;
    for (int row = 0; row < List_->topLevelItemCount(); ++row)
        if (List_->topLevelItem(row)->isSelected()) return row;
    return -1;
}

// Rebuilds all rows from the table in slot order, which brings rows and slots back into step after
// an add, change or delete. The old selection is lost; select names the row to pick, and a value
// outside the list picks none.
void CkiboroDlg::RefreshList(int select) {
    List_->setUpdatesEnabled(false);
    const WaitCursor wait;
    List_->clear();

    // Read once, so all rows are judged against the same second.
    const std::int64_t now = Clock_.Now();
    const QIcon icon = RowIcon();
    const std::string pastMarker(kPastMarker);
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < Orders_.UsedCount(); ++i) {
        core::OrderItem& order = Orders_.Item(i);
        std::string result = order.Status;
        if (result.empty()) {
            // An order due in this very second still shows its time; one second later it gets the
            // marker.
            if (order.OrderTime >= now) {
                result = core::FormatLocalTime(order.OrderTime);
            } else {
                // The marker goes into the record too, so the next refresh finds a status and does
                // not compare times again.
                order.Status = pastMarker;
                result = pastMarker;
            }
        }
        auto* row = new OrderRow(
            {ToQString(order.ID), ToQString(order.Name), QString::number(order.OrderCnt), ToQString(result)});
        row->setIcon(0, icon);
        rows.append(row);
    }
    List_->addTopLevelItems(rows);
    if (select >= 0 && select < List_->topLevelItemCount()) {
        List_->setCurrentItem(List_->topLevelItem(select));
        List_->topLevelItem(select)->setSelected(true);
    }

    List_->setUpdatesEnabled(true);
}

void CkiboroDlg::SortByColumn(int column) {
    const int count = List_->topLevelItemCount();
    if (count == 0 || column < 0 || column >= static_cast<int>(SortDescending_.size())) return;
    // A reference, so the flipped direction is remembered for this column. The other columns keep
    // theirs.
    bool& descending = SortDescending_[static_cast<std::size_t>(column)];
    descending = !descending;

    // Each row carries its old slot through the sort, as equal texts could not tell afterwards
    // which order a row came from.
    for (int row = 0; row < count; ++row) List_->topLevelItem(row)->setData(0, kSlotRole, row);
    // The list's own sort moves the rows in place (stable: equal texts keep their order), so the
    // selection and the current row stay with their order.
    List_->sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    std::vector<int> shownSlots(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        shownSlots[static_cast<std::size_t>(row)] = List_->topLevelItem(row)->data(0, kSlotRole).toInt();

    // Until this call rows and slots disagree. If the rows now show the former slots 2, 0 and 1,
    // shownSlots is {2, 0, 1} and the table is put into that order.
    Orders_.ReorderToRows(shownSlots);
    Store(StoreMode::FullRewrite);
}

// The one place where commands from the menu bar, the context menu, the tray icon and a second
// start meet. An unknown id does nothing.
void CkiboroDlg::RunCommand(int id) {
    switch (id) {
        case kOpenItemPage:
            OnOpenItemPage();
            break;
        case kAddItem:
            OnAddItem();
            break;
        case kChangeItem:
            OnChangeItem();
            break;
        case kDeleteItem:
            OnDeleteItem();
            break;
        case kShowReceipt:
            OnShowReceipt();
            break;
        case kUserInfo:
            OnUserInfo();
            break;
        case kSettings:
            OnSettings();
            break;
        case kExit:
            End();
            break;
        case kHelp:
            OnOpenHelpText(cli::kUsageTextFile);
            break;
        case kTerms:
            OnOpenHelpText(cli::kTermsTextFile);
            break;
        case kUpdate:
            RunUpdateDialog(this, Context_.endpoints);
            break;
        case kHomePage:
            OpenWebAddress(Context_.endpoints.HomePageUrl);
            break;
        case kAbout:
            RunAboutDialog(this);
            break;
        case kShowWindow:
            OnShowWindow();
            break;
        case kSignIn:
            OnSignIn();
            break;
        case kSignOut:
            OnSignOut();
            break;
        default:
            break;
    }
}

void CkiboroDlg::OnOpenItemPage() {
    const int row = SelectedRow();
    if (row < 0) return;
    OpenWebAddress(Orders_.Item(row).URL);
}

void CkiboroDlg::OnOpenHelpText(std::string_view fileName) {
    // When the text is in none of the folders, the command does nothing.
    if (const std::optional<std::filesystem::path> file = cli::FindHelpText(Context_.HelpFolders, fileName)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    }
}

void CkiboroDlg::OnAddItem() {
    // One item dialog at a time, for adding and changing alike.
    if (OpenItemDialog_) return;
    if (Orders_.UsedCount() >= core::OrderTable::kCapacity) {
        Tell(this, U("これ以上商品を追加できません。"), U("確認"));
        return;
    }
    auto* dialog = new CAddItemDialog(Orders_, Context_.endpoints, Clock_, this);
    OpenItemDialog_ = dialog;
    // Application-modal: while it is open the platform lets no drag reach this window.
    DropTarget_.AddWindow(dialog);
    // Taking the address out leaves PendingUrl_ empty, so the next dialog does not begin with an
    // old drop.
    dialog->InitialUrl = std::exchange(PendingUrl_, std::string());
    connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
        // The result is copied before the dialog is given up for deletion, and into a cleared
        // record, so no field starts undefined.
        core::OrderItem copy;
        core::ClearRecord(copy);
        core::MergeInto(dialog->Result, copy);
        dialog->deleteLater();
        OpenItemDialog_ = nullptr;
        // A cancelled dialog gets this far as well: it is deleted and its pointer reset, but the
        // table stays untouched.
        if (code != QDialog::Accepted) return;
        Orders_.AddItem(copy);
        Store(StoreMode::FullRewrite);
        RefreshList();
    });
    dialog->OpenModal();
    emit ItemDialogOpened(dialog);
}

void CkiboroDlg::OnChangeItem() {
    if (OpenItemDialog_) return;
    const int row = SelectedRow();
    if (row < 0) return;
    auto* dialog = new CAddItemDialog(Orders_, Context_.endpoints, Clock_, this);
    OpenItemDialog_ = dialog;
    dialog->ChangeMode = true;
    // Tells the dialog which slot is being changed; the finished handler below writes back to the
    // same one.
    dialog->ChangeIndex = row;
    // The dialog edits its own copy, so the order in the table stays as it is until the dialog is
    // accepted.
    core::MergeInto(Orders_.Item(row), dialog->Result);
    connect(dialog, &QDialog::finished, this, [this, dialog, row](int code) {
        core::OrderItem copy;
        core::ClearRecord(copy);
        core::MergeInto(dialog->Result, copy);
        dialog->deleteLater();
        OpenItemDialog_ = nullptr;
        if (code != QDialog::Accepted) return;
        Orders_.ReplaceItem(row, copy);
        Store(StoreMode::FullRewrite);
        RefreshList(row);
    });
    dialog->OpenModal();
    emit ItemDialogOpened(dialog);
}

void CkiboroDlg::OnDeleteItem() {
    const int row = SelectedRow();
    if (row < 0) return;
    // No is the preselected button, so a stray Enter deletes nothing.
    if (Ask(this, U("商品情報を削除しますか？"), U("確認"), MessageButton::No) != MessageButton::Yes) return;
    Orders_.DeleteItem(row);
    Store(StoreMode::FullRewrite);
    RefreshList();
}

void CkiboroDlg::OnShowReceipt() {
    const int row = SelectedRow();
    if (row < 0) return;
    const core::OrderItem& order = Orders_.Item(row);
    // The record holds code page 932 text, while the receipt lookup is given UTF-8.
    ShowNewestReceipt(this, core::ReceiptFolder(Context_.SettingsPath), Cp932ToUtf8(order.ID),
                      Cp932ToUtf8(order.URL));
}

void CkiboroDlg::OnUserInfo() {
    // The store goes past Store on purpose: the dialog needs the error itself, and the order table
    // the sleep inhibitor follows has not changed.
    RunUserInfoDialog(this, Settings_, PasswordKeyring(Context_.SettingsPath, Context_.SessionBus), [this] {
        // The member's own choice replaces whatever the start still waits for from the keyring.
        PasswordAtStart_->Drop();
        // At once and with its outcome, which decides whether the keyring's entry goes.
        return core::StoreSettings(Context_.SettingsPath, StoreMode::SettingsOnly, Settings_, Orders_, *this);
    });
}

void CkiboroDlg::OnSettings() {
    if (RunSettingDialog(this, Settings_)) Store(StoreMode::SettingsOnly);
}

void CkiboroDlg::OnUrlDropped(const std::string& text) {
    // Text without an address that ExtractDroppedUrl accepts gets a beep and changes nothing.
    const std::optional<std::string> url = ExtractDroppedUrl(text, Context_.endpoints);
    if (!url) {
        QApplication::beep();
        return;
    }
    if (!OpenItemDialog_) {
        // Kept here until OnAddItem passes it to the dialog. The command is queued so that the
        // drop is over before a modal dialog opens.
        PendingUrl_ = *url;
        QTimer::singleShot(0, this, [this] { RunCommand(kAddItem); });
    } else if (!OpenItemDialog_->ChangeMode) {
        // After the drop has finished, so the read does not run inside the drag-and-drop handling.
        QTimer::singleShot(0, OpenItemDialog_.data(), [dialog = OpenItemDialog_, address = *url] {
            if (dialog) dialog->AcceptUrl(address);
        });
    }
}

void CkiboroDlg::Store(StoreMode mode) {
    Stores_->StoreNow(mode);
    // Every change of the table is stored at once: the sleep inhibitor follows it from here.
    SleepInhibitor_->Update();
}

void CkiboroDlg::StoreLayoutWhenQuiet() {
    // Before the first show has been handled, a move or resize is the start placing the window.
    Stores_->StoreWhenQuiet(Placed_ ? StoreMode::SettingsAndLayout : StoreMode::SettingsOnly);
}

// Stores_ calls this for immediate and delayed stores alike. StoreFailure_ holds the message and
// also records that the last store failed.
void CkiboroDlg::WriteSettingsFile(StoreMode mode) {
    const core::MaybeError error =
        core::StoreSettings(Context_.SettingsPath, mode, Settings_, Orders_, *this);
    // A failed store leaves the file as it was. Stores that keep failing are told once, not at every
    // move of the window; the first that succeeds again takes the message away.
    if (error && StoreFailure_.isEmpty()) {
        StoreFailure_ = U("設定ファイルを保存できませんでした。") + QString::fromStdString(error->reason);
        statusBar()->showMessage(StoreFailure_);
    } else if (!error && !StoreFailure_.isEmpty()) {
        // Another message, such as the clock warning, may have replaced this one and should stay.
        if (statusBar()->currentMessage() == StoreFailure_) statusBar()->clearMessage();
        StoreFailure_.clear();
    }
}

// Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(). A window at
// 100 with width 585 gives 685, so PlaceWindow gets the width back by subtraction.
core::Rect CkiboroDlg::MainWindowRect() const {
    const QRect r = geometry();
    return core::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::optional<core::ColumnWidthArray> CkiboroDlg::ColumnWidths() const {
    // Before BuildList there are no columns to measure, and the caller gets none instead of zeros.
    if (!List_) return std::nullopt;
    core::ColumnWidthArray widths{};
    for (int c = 0; c < core::kColumnCount; ++c) widths[static_cast<std::size_t>(c)] = List_->columnWidth(c);
    return widths;
}

void CkiboroDlg::PlaceWindow() {
    core::Rect& rect = Settings_.MainRect;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    // The same test the stored rectangle has always had: the left edge against the virtual screen's
    // left and width, the top edge against its top and height.
    if (rect.Left < desktop.left() || rect.Left > desktop.width() || rect.Top < desktop.top() ||
        rect.Top > desktop.height())
        rect = core::Rect{};
    // An empty rectangle, as left by the reset above, keeps the constructor's size and leaves the
    // position to the platform.
    if (rect.Right != rect.Left || rect.Bottom != rect.Top)
        setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void CkiboroDlg::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Without a list the window is still being set up. A minimized window's geometry is not a
    // place the person chose.
    if (List_ && !isMinimized()) StoreLayoutWhenQuiet();
}

void CkiboroDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (List_ && !isMinimized()) StoreLayoutWhenQuiet();
}

void CkiboroDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        // A drag that ended just before is stored with the rectangle it left, which the window
        // still reports; stores of the minimized window keep the stored one.
        StoringBeforeMinimize_ = true;
        Stores_->Flush();
        StoringBeforeMinimize_ = false;
        if (Context_.TrayAvailable) {
            // Hiding comes later through the timer, but the icon appears at once, so there is a
            // way back to the window throughout.
            HideTimer_->start();
            AddTrayIcon();
        }
    } else {
        // A window that is back on screen needs the ordinary window type again, with its taskbar
        // button.
        SetToolWindowStyle(false);
    }
}

// Closing ends the program; hiding into the notification area is what minimizing does.
void CkiboroDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    End();
}

void CkiboroDlg::End() {
    // An order in progress ends as a failure and is stored before its window's run returns.
    Scheduler_->Shutdown();
    // Comes after the shutdown, so a layout change still waiting for its quiet moment is written
    // before the program leaves.
    Stores_->Flush();
    emit Finished(0);
}

void CkiboroDlg::setVisible(bool visible) {
    // A window that starts in the notification area is never shown before it has been hidden once.
    if (visible && !ShowAllowed_) return;
    QMainWindow::setVisible(visible);
    // From here on moves and resizes count as the person's, and StoreLayoutWhenQuiet includes the
    // layout.
    if (visible) Placed_ = true;
}

// After a hidden start this is also the moment from which the window may be shown.
void CkiboroDlg::HideMainWindow() {
    hide();
    ShowAllowed_ = true;
}

void CkiboroDlg::AddTrayIcon() {
    // Icon and menu are made once and then merely hidden and shown again, so the connections are
    // not made twice.
    if (!TrayIcon_) {
        TrayMenu_ = new QMenu(this);
        QAction* show = TrayMenu_->addAction(U("ウィンドウの表示(&V)"));
        TrayMenu_->setDefaultAction(show);
        connect(show, &QAction::triggered, this, [this] { RunCommand(kShowWindow); });
        QAction* exit = TrayMenu_->addAction(U("終了(&X)"));
        connect(exit, &QAction::triggered, this, [this] { RunCommand(kExit); });

        TrayIcon_ = new QSystemTrayIcon(windowIcon(), this);
        TrayIcon_->setToolTip(ToQString(Title_));
        // The icon does not take ownership of the menu; the window is its parent.
        TrayIcon_->setContextMenu(TrayMenu_);
        connect(TrayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                QTimer::singleShot(0, this, [this] { RunCommand(kShowWindow); });
        });
    }
    TrayIcon_->show();
}

void CkiboroDlg::RemoveTrayIcon() {
    if (TrayIcon_) TrayIcon_->hide();
}

bool CkiboroDlg::TrayIconShown() const { return TrayIcon_ && TrayIcon_->isVisible(); }

void CkiboroDlg::OnShowWindow() {
    RemoveTrayIcon();
    // A hide still pending from minimizing would otherwise take the window away again right after
    // it is shown.
    HideTimer_->stop();
    // The person may ask for the window before a hidden start has run its timer, so the gate is
    // opened here too.
    ShowAllowed_ = true;
    showNormal();
    raise();
    activateWindow();
}

void CkiboroDlg::SetRowStatus(int slot) {
    // A status can be reported before the list is built, or for a slot that has no row.
    if (!List_ || slot < 0 || slot >= List_->topLevelItemCount()) return;
    List_->topLevelItem(slot)->setText(3, ToQString(Orders_.Item(slot).Status));
}

void CkiboroDlg::SetToolWindowStyle(bool on) {
    // A tool window has no taskbar button. Changing the window type re-creates the native window,
    // so only on a change, and a visible window is shown again in its state.
    const Qt::WindowType wanted = on ? Qt::Tool : Qt::Window;
    if (windowType() == wanted) return;
    const bool wasVisible = isVisible();
    const Qt::WindowStates state = windowState();
    // Only the type bits are replaced, so other flags such as staying on top survive.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | wanted);
    setWindowState(state);
    // setWindowFlags hides the window. The base class shows it again directly, past the gate in
    // setVisible.
    if (wasVisible) QMainWindow::setVisible(true);
}

void CkiboroDlg::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

void CkiboroDlg::OnOrderDue(int slot) {
    Notifier_->OrderDue(Orders_.Item(slot), Settings_);
    // Applies when the member has an account but its password is still awaited from the keyring as
    // the order falls due.
    if (!Settings_.UserID.empty() && PasswordAtStart_->PasswordAwaited())
        Inform(this, OrderWithoutKeyringText(), U("確認"));
}

void CkiboroDlg::ClockChecked(const std::optional<core::ReceiptClock>& clock, bool corrected,
                              const std::string& problem) {
    // Measured again at each order: the last measurement decides. The bar exists only once there
    // was something to show.
    if (!clock || std::abs(clock->offset) <= order::kClockWarningSeconds) {
        // Looks the bar up instead of calling statusBar(), which would create one just to clear
        // it.
        if (auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) bar->clearMessage();
        return;
    }
    // The sign decides the wording and the number is shown without it: 1.5 reads as the PC being
    // 1.500 seconds behind, -1.5 as being ahead.
    QString text = QStringLiteral("PCの時計が時刻サーバーより %1 秒%2います。")
                       .arg(std::abs(clock->offset), 0, 'f', 3)
                       .arg(clock->offset > 0 ? QStringLiteral("遅れて") : QStringLiteral("進んで"));
    text +=
        corrected ? QStringLiteral("注文は時刻サーバーの時計で行います。")
        : !problem.empty()
            ? QStringLiteral("ずれが大きすぎるため、注文はPCの時計で行います。PCの時計を合わせてください。")
            : QStringLiteral("時計を合わせるか、設定の「時刻サーバーの時計で注文する」を使ってください。");
    statusBar()->showMessage(text);
}

void CkiboroDlg::OrderHandedToPerson(const core::OrderItem& order, const std::string& reason) {
    Notifier_->NotifyHandedToPerson(order, reason);
}

core::Result<QWebEngineProfile*> CkiboroDlg::TakeProfile() {
    // Only a success is remembered, so after a failure the next call tries again.
    if (Profile_) return Profile_;
    core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(Context_.SettingsPath);
    if (profile) Profile_ = *profile;
    return profile;
}

// For actions of the person at the screen: a failure is shown in a message box, and the null
// result tells the caller to stop.
QWebEngineProfile* CkiboroDlg::Profile() {
    const core::Result<QWebEngineProfile*> profile = TakeProfile();
    if (!profile) {
        Tell(this,
             U("ブラウザーのプロファイルを使用できません。\n") +
                 QString::fromStdString(profile.error().reason),
             ToQString(Title_));
        return nullptr;
    }
    return *profile;
}

void CkiboroDlg::CheckSignedIn() {
    // The check uses the same profile as an order, so it stays out of the way while one runs.
    if (Scheduler_->OrderRunning()) return;
    QWebEngineProfile* profile = Profile();
    if (!profile) return;
    // Shows that a check is under way and forgets the old answer, so the scheduler does not rely
    // on it meanwhile.
    ShowSignedIn(std::nullopt);
    ShowSignedIn(order::CheckSignedIn(profile, Context_.endpoints));
}

void CkiboroDlg::ShowSignedIn(std::optional<order::SignedInState> state) {
    // The scheduler's signed-in query reads this, so label and query change together.
    KnownSignedIn_ = state;
    if (!state) {
        SignedIn_->setText(U("マーケット: 確認中..."));
        return;
    }
    switch (*state) {
        case order::SignedInState::SignedIn:
            SignedIn_->setText(U("マーケット: ログイン中"));
            break;
        case order::SignedInState::SignedOut:
            SignedIn_->setText(U("マーケット: 未ログイン"));
            break;
        case order::SignedInState::Unknown:
            SignedIn_->setText(U("マーケット: ログイン状態不明"));
            break;
    }
}

void CkiboroDlg::OnSignIn() {
    if (Scheduler_->OrderRunning()) return;
    if (Settings_.UserID.empty()) {
        RunCommand(kUserInfo);
        // The dialog may have been left without a user ID, and then there is nothing to sign in
        // with.
        if (Settings_.UserID.empty()) return;
    }
    QWebEngineProfile* profile = Profile();
    if (!profile) return;
    auto* window =
        new SignInWindow(profile, Context_.endpoints, {Settings_.UserID, Settings_.Password}, this);
    // The window is a child of this one. If the program ends while Run is going on, both may be
    // gone, and a null pointer here means no member may be touched any more.
    const QPointer<SignInWindow> alive(window);
    const order::SignInOutcome outcome = window->Run();
    if (!alive) return;  // the program ended meanwhile
    // A window that says why it ended stays with the person until closed.
    if (window->isVisible())
        window->setAttribute(Qt::WA_DeleteOnClose);
    else
        window->deleteLater();
    // A sign-in that did not succeed does not prove that nobody is signed in, so the state becomes
    // unknown instead of signed out.
    ShowSignedIn(outcome.status == order::SignInStatus::SignedIn ? order::SignedInState::SignedIn
                                                                 : order::SignedInState::Unknown);
}

void CkiboroDlg::OnSignOut() {
    // Without a profile in use or on disk there is nothing to clear, and the browser engine need
    // not start for it.
    if (!Profile_ && !std::filesystem::exists(core::BrowserProfileFolder(Context_.SettingsPath))) {
        ShowSignedIn(order::SignedInState::SignedOut);
        return;
    }
    QWebEngineProfile* profile = Profile();
    if (!profile) return;
    // Done even when the shown state is unknown or signed out, since the profile may still hold a
    // session.
    browser::ClearSignedInProfile(profile);
    ShowSignedIn(order::SignedInState::SignedOut);
}

// The submission time goes along only when the run left a receipt; without one the notice is sent
// with no time.
void CkiboroDlg::OnOrderFinished(int slot, const core::OrderRunResult& result) {
    Notifier_->Notify(Orders_.Item(slot).Name, core::NoticeFor(result.OrderResult),
                      result.RunReceipt ? result.RunReceipt->submittedMs : std::nullopt);
}

void CkiboroDlg::OnOrderChecked(int slot, const std::string& problems) {
    // A check without problems stays silent.
    if (!problems.empty()) Notifier_->NotifyCheckProblem(Orders_.Item(slot));
}

void CkiboroDlg::OnOrderInterrupted(int slot) {
    Notifier_->Notify(Orders_.Item(slot).Name, core::NoticeOutcome::Interrupted, std::nullopt);
}

}  // namespace kiboro
