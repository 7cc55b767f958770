/*
 * Deletes the browser profile folder that belongs to a settings file, while StartCommand's lock
 * keeps other instances out, and turns the result into one line of text and an exit code.
 */
#include "cli/SignOutCommand.h"

#include <filesystem>
#include <system_error>

#include "cli/CommandStart.h"
#include "core/SettingsFilePath.h"

namespace kiboro::cli {

int RunSignOutCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand = "sign-out";
    // Held: a running kiboro has the profile open; it signs out from its own menu.
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand, .options = {kSettingsOption}, .lock = LockUse::Held}, args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const std::filesystem::path folder = core::BrowserProfileFolder(start->settingsPath);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // remove_all sets no error for a folder that does not exist, so a second sign-out also ends
    // with 0.
    if (ec) {
        return ReportFailure(err, kCommand,
                             Failure("Cannot remove \"" + folder.string() + "\": " + ec.message() + "."));
    }
    out << "signed out: the browser profile " << folder.string() << " is cleared\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
