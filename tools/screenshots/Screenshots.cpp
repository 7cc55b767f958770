// Renders the desktop application's windows into PNG files: the main window with a few orders, the
// add dialog after reading a simulator page, the list's and the notification icon's menus, the
// settings dialog and the receipts of a classic run and of a run over app pages.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <iostream>

#include "MarketSim.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "desktop/KiboroDlg.h"
#include "dialogs/AddItemDialog.h"
#include "dialogs/ReceiptDialog.h"
#include "dialogs/SettingDialog.h"
#include "qt/QtText.h"

namespace {

using namespace kiboro;

// Goes through QString so that the settings file gets the bytes FromQString produces, not the
// UTF-8 of the source literals.
std::string Sjis(const char* utf8) { return FromQString(QString::fromUtf8(utf8)); }

// Lets pending layout and paint events run before a widget is grabbed.
void Settle(int ms = 300) {
    // A nested loop keeps timers, network replies and paint events running while the caller waits.
    // The wait is a fixed time, so a slower widget needs a larger ms.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns false when the PNG can't be written. Callers put the call before "&& ok", so an earlier
// failure never skips a later capture.
bool Save(QWidget* widget, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool saved = widget->grab().save(path, "PNG");
    std::cerr << (saved ? "wrote " : "could not write ") << path.toStdString() << "\n";
    return saved;
}

// Writes the settings file that the main window is started with. Order times are offsets from now:
// with now = 1000000 the rows get 1003600, 1007200, 913600 and 996400, two still to come and two
// past, so the list shows both kinds whenever the tool runs.
void WriteSettings(const std::filesystem::path& file, std::int64_t now) {
    struct Row {
        const char* id;
        const char* name;
        int count;
        std::int64_t time;
        std::string status;
    };
    const Row rows[] = {
        {"10000001", "テスト商品 オプション付き", 1, now + 3600, ""},
        {"10000011", "まとめ商品A", 2, now + 7200, ""},
        {"10000004", "タイムセール商品", 1, now - 86400, ""},
        {"10000005", "予約商品", 10, now - 3600,
         std::string(core::kStatusOrder) + std::string(core::kStatusSucceeded)},
    };
    // Binary mode keeps each written "\r\n" as it is; text mode on Windows would turn it into
    // "\r\r\n".
    std::ofstream out(file, std::ios::binary);
    // Column widths as a user leaves them after widening the time column for this font.
    out << "[Setting]\r\nAgree=1\r\nUserID=demo\r\nLEFT=40\r\nTOP=40\r\nRIGHT=800\r\nBOTTOM=330\r\n"
        << "COLUMN0=100\r\nCOLUMN1=390\r\nCOLUMN2=50\r\nCOLUMN3=190\r\n";
    int n = 1;
    for (const Row& row : rows) {
        out << "[" << n++ << "]\r\nID=" << row.id
            << "\r\nURL=http://item.localhost/sim-shop/\r\nName=" << Sjis(row.name)
            << "\r\nStatus=" << row.status << "\r\nOrderCnt=" << row.count << "\r\nOrderTime=" << row.time
            << "\r\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage; 1 means a failed setup or at least one missing picture.
    if (argc != 2) {
        std::cerr << "usage: kiboro-screenshots FOLDER\n";
        return 2;
    }
    // Has to come before the QApplication constructor, because Qt WebEngine needs its process-wide
    // setup in place before the application object exists.
    browser::PrepareWebEngine();
    QApplication app(argc, argv);
    // Windows are closed between captures. With Qt's default, closing the last visible one could
    // quit the application and cut short the nested event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::cerr << "kiboro-screenshots: cannot create " << argv[1] << "\n";
        return 1;
    }

    test::MarketSim sim;
    if (const std::string error = sim.Start(); !error.empty()) {
        std::cerr << "kiboro-screenshots: " << error << "\n";
        return 1;
    }
    // The defaults are filled in first, then LoadEndpoints works on the same object with the
    // simulator's file. A MaybeError that holds a value means failure.
    core::Endpoints endpoints = core::DefaultEndpoints();
    if (const core::MaybeError error = core::LoadEndpoints(sim.EndpointsPath(), endpoints)) {
        std::cerr << "kiboro-screenshots: " << error->reason << "\n";
        return 1;
    }

    // Keeps the demo settings out of the user's own files. The directory is removed on
    // destruction, and being declared before the window it outlives it, as do sim and clock.
    QTemporaryDir work;
    core::SystemClock clock;
    const std::filesystem::path settings = std::filesystem::path(work.path().toStdString()) / "kiboro.dat";
    WriteSettings(settings, clock.Now());

    DesktopContext context;
    context.SettingsPath = settings;
    context.endpoints = endpoints;
    // The order window carries its own endpoints, so they are set here as well as in the context.
    context.orderWindow.endpoints = endpoints;
    context.clock = &clock;
    context.TrayAvailable = true;
    CkiboroDlg window(context);
    if (!window.Start()) return 1;
    Settle(600);
    bool ok = Save(&window, folder, "main-window.png");

    window.List()->setCurrentItem(window.List()->topLevelItem(0));
    QMenu* context_menu = window.BuildContextMenu();
    // popup() returns at once, whereas exec() would block until someone closed the menu and the
    // capture would never be reached.
    context_menu->popup(window.mapToGlobal(QPoint(120, 80)));
    Settle();
    ok = Save(context_menu, folder, "context-menu.png") && ok;
    context_menu->close();

    QEventLoop readDone;
    // Connected before the URL is dropped, so that the dialog's opening isn't missed. The dialog
    // doesn't exist yet, hence the inner connection is made once it is announced.
    QObject::connect(&window, &CkiboroDlg::ItemDialogOpened, &readDone, [&](CAddItemDialog* dialog) {
        QObject::connect(dialog, &CAddItemDialog::ReadFinished, &readDone, [&] { readDone.quit(); });
    });
    // Ends the wait after 60 seconds if ReadFinished never arrives.
    QTimer::singleShot(60000, &readDone, &QEventLoop::quit);
    window.OnUrlDropped(sim.Url("item", "/sim-shop/multi-item/"));
    readDone.exec();
    Settle();
    // Without an open dialog the run is marked as failed but goes on to the remaining pictures.
    if (CAddItemDialog* dialog = window.OpenItemDialog()) {
        ok = Save(dialog, folder, "add-dialog.png") && ok;
        dialog->reject();
    } else {
        ok = false;
    }

    window.showMinimized();
    Settle();
    if (QMenu* tray = window.TrayMenu()) {
        tray->popup(QPoint(200, 200));
        Settle();
        ok = Save(tray, folder, "tray-menu.png") && ok;
        tray->close();
    } else {
        std::cerr << "kiboro-screenshots: no notification menu\n";
        ok = false;
    }
    core::AppSettings shownSettings;  // the defaults, with the clock correction on
    shownSettings.ClockCorrection = 1;
    shownSettings.HandOverToPerson = 0;
    CSettingDialog settingsDialog(shownSettings);
    settingsDialog.show();
    Settle();
    ok = Save(&settingsDialog, folder, "settings-dialog.png") && ok;
    settingsDialog.reject();

    // The receipt is filled in by hand, with no order being run. Its times are fixed apart from
    // orderTime, which is one minute before now.
    core::Receipt receipt;
    receipt.id = "10000001";
    receipt.url = sim.Url("item", "/sim-shop/option-item/");
    receipt.orderTime = clock.Now() - 60;
    receipt.clock = core::ReceiptClock{endpoints.TimeServer, 0.012, 0.004};
    receipt.waitReturnedMs = 0.02;
    receipt.submittedMs = 0.41;
    const std::string steps = sim.Url("basket", "/rms/mall/basket/");
    // The last value of each page must fit the times above: the first page, at -1250.5, comes
    // before submittedMs 0.41 and the cart, at 9.8, after it.
    receipt.pages = {
        {1, receipt.url, -1250.5},     {2, steps + "cart", 9.8},      {3, sim.Url("login", "/login"), 41.2},
        {4, steps + "delivery", 80.7}, {5, steps + "confirm", 121.3}, {6, steps + "complete", 160.9}};
    receipt.result = core::ReceiptResult::Success;
    ReceiptDialog receiptDialog(receipt);
    receiptDialog.show();
    Settle();
    ok = Save(&receiptDialog, folder, "receipt-dialog.png") && ok;
    receiptDialog.accept();

    // A run over app pages whose final press saw no completion, after one start-over.
    core::Receipt appReceipt = receipt;
    // The copy keeps id, url, orderTime, clock and waitReturnedMs; what belongs to the classic run
    // is cleared here, and steps take the place of pages.
    appReceipt.submittedMs.reset();
    appReceipt.pages.clear();
    appReceipt.design = core::ReceiptDesign::App;
    const std::string cart = sim.Url("cart", "/");
    appReceipt.steps = {{std::string(core::kReceiptStepItemPage), receipt.url, -1180.4},
                        {std::string(core::kReceiptStepBuyBoxReady), receipt.url, -96.2},
                        {std::string(core::kReceiptStepVariantChosen), receipt.url, -71.5},
                        {std::string(core::kReceiptStepAdded), receipt.url, 48.3},
                        {std::string(core::kReceiptStepBasket), cart + "#/cart", 131.9},
                        {std::string(core::kReceiptStepConfirmation), cart + "#/confirm", 214.6},
                        {std::string(core::kReceiptStepFinalPressed), cart + "#/confirm", 290.1}};
    appReceipt.addedMs = 21.7;
    // Same value as the last entry in steps; change both together.
    appReceipt.finalPressedMs = 290.1;
    // One reason for the one retry counted below. Its 8.4 lies before addedMs 21.7, so the
    // start-over precedes the successful add.
    appReceipt.retryReasons = {{8.4, "sold out"}};
    appReceipt.retries = 1;
    appReceipt.result = core::ReceiptResult::Unconfirmed;
    appReceipt.reason = "no completion";
    appReceipt.orderNumber.reset();
    ReceiptDialog appReceiptDialog(appReceipt);
    appReceiptDialog.show();
    Settle();
    ok = Save(&appReceiptDialog, folder, "receipt-dialog-app.png") && ok;
    return ok ? 0 : 1;
}
