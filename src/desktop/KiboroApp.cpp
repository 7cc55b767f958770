#include "desktop/KiboroApp.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <iostream>
#include <memory>

#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandLine.h"
#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "desktop/InstanceActivation.h"
#include "desktop/KiboroDlg.h"
#include "dialogs/MessageBox.h"
#include "qt/QtText.h"

namespace kiboro {

int CkiboroApp::InitInstance(int& argc, char** argv, const std::vector<std::string>& args) {
    // Held to the end of the run: it holds the lock on the settings file.
    const core::Result<cli::CommandStart, cli::CommandFailure> start = Start(args);
    if (!start) {
        const cli::CommandFailure& refusal = start.error();
        const int exitCode = cli::ReportFailure(std::cerr, {}, refusal);
        // Wrong arguments were typed in a terminal, and are told there.
        if (refusal.kind == cli::CommandFailure::Kind::WrongArguments) return exitCode;
        QApplication app(argc, argv);
        return ShowStartRefusal(refusal);
    }
    const std::filesystem::path& settingsPath = start->settingsPath;
    const core::Endpoints& endpoints = start->endpoints;

    browser::PrepareWebEngine();
    QApplication app(argc, argv);
    // The window hides into the notification area, and dialogs close while it is hidden: the
    // program ends when the main window ends, never because no window is left on screen.
    QApplication::setQuitOnLastWindowClosed(false);

    const DesktopBus sessionBus(DesktopBus::Kind::Session);
    WithholdSessionBusUnlessItAnswers(sessionBus);

    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    core::SystemClock clock;
    DesktopContext context;
    context.SettingsPath = settingsPath;
    context.endpoints = endpoints;
    context.HelpFolders = cli::HelpFolders(programFolder);
    context.clock = &clock;
    context.orderWindow.endpoints = endpoints;
    context.TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    context.SessionBus = sessionBus;
    context.SystemBus = DesktopBus(DesktopBus::Kind::System);

    // Ends after the window and its pages, before the application: the signed-in profile writes its
    // cookies to disk as it ends.
    const struct ProfilesRelease {
        ~ProfilesRelease() { browser::ReleaseSignedInProfiles(); }
    } releaseProfiles;
    // On the heap: the window holds the order table and its work copy.
    const auto window = std::make_unique<CkiboroDlg>(context);
    QObject::connect(window.get(), &CkiboroDlg::Finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    if (!window->Start()) return window->ExitCode();
    // Only once the window has started: a request during the terms question finds no one.
    InstanceActivation activation;
    activation.Listen(settingsPath);
    ComeForwardWhenAsked(activation, *window);
    return QApplication::exec();
}

core::Result<cli::CommandStart, cli::CommandFailure> CkiboroApp::Start(const std::vector<std::string>& args) {
    return cli::StartCommand(
        {.options = {cli::kSettingsOption, cli::kEndpointsOption}, .lock = cli::LockUse::HeldAndSwept}, args);
}

int CkiboroApp::ShowStartRefusal(const cli::CommandFailure& refusal) {
    if (refusal.kind == cli::CommandFailure::Kind::Locked) InstanceActivation::Request(refusal.settingsPath);
    const QString title = ToQString(std::string(core::kAppTitle));
    Tell(nullptr,
         title + QString::fromUtf8("を起動できませんでした。\n") + QString::fromStdString(refusal.reason),
         title);
    return cli::ExitCode(refusal);
}

void CkiboroApp::ComeForwardWhenAsked(InstanceActivation& activation, CkiboroDlg& window) {
    // The window's own "show window" command: out of the notification area too. A dialog open over
    // the window belongs to it and comes along.
    QObject::connect(&activation, &InstanceActivation::Requested, &window,
                     [&window] { window.RunCommand(command_ids::kShowWindow); });
}

}  // namespace kiboro
