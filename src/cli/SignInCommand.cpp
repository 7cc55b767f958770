#include "cli/SignInCommand.h"

#include <QApplication>
#include <QEventLoop>

#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandStart.h"
#include "cli/OffscreenPlatform.h"
#include "cli/TerminalText.h"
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
    constexpr std::string_view kCommand = "sign-in";
    // Held: the browser profile lives beside the settings file, and the engine lets one process use it.
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand,
                      .options = {kSettingsOption, kEndpointsOption},
                      .endpointsFile = EndpointsFile::WrongArgument,
                      .lock = LockUse::Held,
                      .settings = true},
                     args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const std::filesystem::path& path = start->settingsPath;
    const core::AppSettings& settings = *start->settings;

    UseOffscreenWithoutDisplay();
    QuietEngine();
    // No window: as root the engine may run without its sandbox, as the headless runner does.
    browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);
    const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(path);
    if (!profile) return ReportFailure(err, kCommand, Failure(profile.error().reason));
    const order::SignInAccount account{settings.UserID, PasswordOf(path, settings)};
    const order::SignInOutcome outcome = order::SignInOffScreen(*profile, start->endpoints, account);
    // Writes the profile's cookies, the sign-in among them, to its folder.
    browser::ReleaseSignedInProfiles();

    if (outcome.status != order::SignInStatus::SignedIn)
        return ReportFailure(err, kCommand, Failure(EscapeControlCharacters(order::DescribeSignIn(outcome))));
    out << "signed in as " << EscapeControlCharacters(Cp932ToUtf8(settings.UserID)) << "\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
