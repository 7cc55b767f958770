#include "app/KiboroApp.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <memory>

#include "app/KiboroDlg.h"
#include "app/ProgramStart.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "core/Clock.h"

namespace kiboro {

int CkiboroApp::InitInstance(int& argc, char** argv, const std::vector<std::string>& args) {
    ProgramStart start;
    if (const std::optional<int> exitCode = PrepareProgramStart(args, start)) return *exitCode;
    const std::filesystem::path& settingsPath = start.settingsPath;
    const Endpoints& endpoints = start.endpoints;

    browser::PrepareWebEngine();
    QApplication app(argc, argv);
    // The window hides into the notification area, and dialogs close while it is hidden: the
    // program ends when the main window ends, never because no window is left on screen.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    SystemClock clock;
    DesktopContext context;
    context.SettingsPath = settingsPath;
    context.endpoints = endpoints;
    context.HelpFolders = {programFolder, programFolder / ".." / "share" / "kiboro"};
    context.clock = &clock;
    context.orderWindow.endpoints = endpoints;
    context.TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();

    // On the heap: the window holds the order table and its work copy.
    const auto window = std::make_unique<CkiboroDlg>(context);
    QObject::connect(window.get(), &CkiboroDlg::Finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    if (!window->Start()) return 0;
    return QApplication::exec();
}

}  // namespace kiboro
