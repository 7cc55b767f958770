#include "app/KiboroApp.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/KiboroDlg.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "core/Clock.h"
#include "order/InstanceLock.h"

namespace kiboro {

int CkiboroApp::InitInstance(int& argc, char** argv, const std::vector<std::string>& args) {
    const cli::ParsedOptions parsed = cli::ParseOptions(args, {cli::kSettingsOption, cli::kEndpointsOption});
    if (parsed.error) {
        std::cerr << "kiboro: " << parsed.error->reason << "\n";
        return 2;
    }
    Endpoints endpoints;
    if (const MaybeError error = cli::EndpointsFor(parsed.options, endpoints)) {
        std::cerr << "kiboro: " << error->reason << "\n";
        return 1;
    }
    const std::filesystem::path settingsPath = cli::SettingsFileFor(parsed.options);

    order::InstanceLock lock;
    if (const MaybeError error = lock.Acquire(settingsPath)) {
        std::cerr << "kiboro: " << error->reason << "\n";
        return 1;
    }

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
