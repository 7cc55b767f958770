#include "cli/SignOutCommand.h"

#include <filesystem>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "core/SettingsFilePath.h"

namespace kiboro::cli {

int RunSignOutCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const core::Result<Options> options = ParseOptions(args, {kSettingsOption});
    if (!options) {
        err << "kiboro sign-out: " << options.error().reason << "\n";
        return 2;
    }
    const std::filesystem::path path = SettingsFileFor(*options);
    // A running kiboro has the profile open; it signs out from its own menu.
    InstanceLock lock;
    if (const core::MaybeError error = lock.Acquire(path)) {
        err << "kiboro sign-out: " << error->reason << "\n";
        return 1;
    }
    const std::filesystem::path folder = core::BrowserProfileFolder(path);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) {
        err << "kiboro sign-out: Cannot remove \"" << folder.string() << "\": " << ec.message() << ".\n";
        return 1;
    }
    out << "signed out: the browser profile " << folder.string() << " is cleared\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
