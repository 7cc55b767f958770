#include "cli/CheckCommand.h"

#include <QApplication>
#include <filesystem>
#include <optional>

#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandStart.h"
#include "cli/OffscreenPlatform.h"
#include "cli/OrderJson.h"
#include "cli/TerminalText.h"
#include "core/Clock.h"
#include "core/OrderCheckPlan.h"
#include "core/SettingsFilePath.h"
#include "item/OrderPageCheck.h"
#include "order/SignedInCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {
namespace {

std::string Shown(std::string_view cp932) { return EscapeControlCharacters(Cp932ToUtf8(cp932)); }

// One line: slot, item, design, sale (with the page's words before a sale), then the problems or "ok".
std::string FindingsLine(int slot, const core::OrderItem& order, const OrderFindings& findings) {
    std::string line = "slot " + std::to_string(slot) + "  " + Shown(order.ID) + "  " +
                       core::FormatLocalTime(order.OrderTime) + "  " +
                       std::string(DesignWord(findings.Design)) + "  " + std::string(SaleWord(findings.Sale));
    if (!findings.SaleWords.empty()) line += " (" + Shown(findings.SaleWords) + ")";
    if (findings.SignedIn) line += *findings.SignedIn ? "  signed in" : "  not signed in";
    if (findings.Problems.empty()) return line + "  ok\n";
    line += "  problems:";
    for (const std::string& problem : findings.Problems) line += " " + Shown(problem);
    return line + "\n";
}

}  // namespace

int RunCheckCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
    constexpr std::string_view kCommand = "check";
    // Not locked: a running kiboro may hold the file, and nothing here is written.
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand,
                      .options = {"--json", kSettingsOption, kEndpointsOption},
                      .endpointsFile = EndpointsFile::WrongArgument,
                      .settings = true},
                     args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const std::filesystem::path& path = start->settingsPath;
    const core::Endpoints& endpoints = start->endpoints;
    const core::OrderTable& table = *start->table;

    UseOffscreenWithoutDisplay();
    QuietEngine();
    browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);
    const core::SystemClock clock;
    // Today's pages are ordered in the signed-in browser profile. It is asked once, at the first app
    // page: a user who never signed in has no profile folder, and the engine lets one process use
    // the folder, so the profile of a kiboro that is running cannot be asked.
    InstanceLock lock;
    std::optional<bool> signedInOnce;
    const SignedInQuery signedIn = [&] {
        if (signedInOnce) return *signedInOnce;
        signedInOnce = false;
        if (!std::filesystem::exists(core::BrowserProfileFolder(path))) return false;
        if (const core::MaybeError error = lock.Acquire(path)) {
            err << "kiboro " << kCommand
                << ": the sign-in is not told while another kiboro uses the browser profile ("
                << error->reason << ")\n";
            return false;
        }
        const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(path);
        if (!profile) {
            err << "kiboro " << kCommand << ": " << profile.error().reason << "\n";
            return false;
        }
        signedInOnce = order::CheckSignedIn(*profile, endpoints) == order::SignedInState::SignedIn;
        browser::ReleaseSignedInProfiles();
        return *signedInOnce;
    };

    const bool json = start->options.Has("--json");
    bool problem = false;
    std::string text = json ? "[" : "";
    bool first = true;
    for (int slot = 0; slot < table.UsedCount(); ++slot) {
        const core::OrderItem& order = table.Item(slot);
        if (!core::AwaitsItsSecond(order, clock.Now())) continue;
        const OrderFindings findings = CheckOrderAgainstPage(
            order, PageSeenOf(ReadItemPage(order.URL, endpoints)), signedIn, clock.Now());
        problem = problem || !findings.Problems.empty();
        if (json) {
            text += (std::exchange(first, false) ? "\n" : ",\n") + FindingsJson(slot, order, findings);
        } else {
            text += FindingsLine(slot, order, findings);
        }
    }
    if (json) text += first ? "]\n" : "\n]\n";
    out << text;
    out.flush();
    if (!out) return 1;
    return problem ? 1 : 0;
}

}  // namespace kiboro::cli
