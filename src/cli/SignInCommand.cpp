#include "cli/SignInCommand.h"

#include <QApplication>
#include <QEventLoop>
#include <memory>

#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "cli/OffscreenPlatform.h"
#include "cli/TerminalText.h"
#include "core/AppSettings.h"
#include "core/OrderTable.h"
#include "dialogs/PasswordKeyring.h"
#include "order/SignedInCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {
namespace {

// The member's password: the settings file's, or, where it keeps it in the keyring, the keyring's
// (an empty one when the keyring gives none: the login then says so).
std::string PasswordOf(const std::filesystem::path& settingsFile, const core::AppSettings& settings) {
    if (!settings.Password.empty() || settings.PasswordInKeyring == 0) return settings.Password;
    std::string password;
    QEventLoop loop;
    PasswordKeyring(settingsFile, DesktopBus(DesktopBus::Kind::Session))
        .Read(settings.UserID, &loop, [&](const core::Result<std::string, KeyringError>& read) {
            if (read) password = *read;
            loop.quit();
        });
    loop.exec();
    return password;
}

}  // namespace

int RunSignInCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
    const core::Result<Options> options = ParseOptions(args, {kSettingsOption, kEndpointsOption});
    if (!options) {
        err << "kiboro sign-in: " << options.error().reason << "\n";
        return 2;
    }
    const core::Result<core::Endpoints> endpoints = EndpointsFor(*options);
    if (!endpoints) {
        err << "kiboro sign-in: " << endpoints.error().reason << "\n";
        return 2;
    }
    const std::filesystem::path path = SettingsFileFor(*options);
    // The browser profile lives beside the settings file, and the engine lets one process use it.
    InstanceLock lock;
    if (const core::MaybeError error = lock.Acquire(path)) {
        err << "kiboro sign-in: " << error->reason << "\n";
        return 1;
    }
    auto settings = std::make_unique<core::AppSettings>();
    auto table = std::make_unique<core::OrderTable>();
    if (const core::MaybeError error = core::LoadSettings(path, *settings, *table)) {
        err << "kiboro sign-in: " << error->reason << "\n";
        return 1;
    }

    UseOffscreenWithoutDisplay();
    QuietEngine();
    // No window: as root the engine may run without its sandbox, as the headless runner does.
    browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);
    const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(path);
    if (!profile) {
        err << "kiboro sign-in: " << profile.error().reason << "\n";
        return 1;
    }
    const order::SignInAccount account{settings->UserID, PasswordOf(path, *settings)};
    const order::SignInOutcome outcome = order::SignInOffScreen(*profile, *endpoints, account);
    // Writes the profile's cookies, the sign-in among them, to its folder.
    browser::ReleaseSignedInProfiles();

    if (outcome.status != order::SignInStatus::SignedIn) {
        err << "kiboro sign-in: " << EscapeControlCharacters(order::DescribeSignIn(outcome)) << "\n";
        return 1;
    }
    out << "signed in as " << EscapeControlCharacters(Cp932ToUtf8(settings->UserID)) << "\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
