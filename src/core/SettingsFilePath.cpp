/*
 * Settles where the settings live by gathering the program's folder and two environment variables,
 * then passing them to a chooser that applies the order of precedence. The browser profile's path
 * is built from the chosen path by name alone, without touching the disk.
 */
#include "core/SettingsFilePath.h"

#include <cstdlib>
#include <system_error>

#include "core/Platform.h"

namespace kiboro::core {
namespace {

// Unset and empty variables both give an empty view. The view points into the environment itself,
// so it must be used before that changes.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::filesystem::path ChooseSettingsFilePath(const std::optional<std::filesystem::path>& given,
                                             const std::filesystem::path& executableFolder,
                                             std::string_view xdgConfigHome, std::string_view home) {
    if (given) return *given;
    std::filesystem::path portable = executableFolder / kSettingsFileName;
    std::error_code ec;
    // With an empty folder, portable is a bare file name, which would be looked up in the current
    // directory. A failed lookup counts as no file.
    if (!executableFolder.empty() && std::filesystem::is_regular_file(portable, ec)) return portable;
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    std::filesystem::path configHome;
    if (!xdgConfigHome.empty() && std::filesystem::path(xdgConfigHome).is_absolute()) {
        configHome = xdgConfigHome;
    } else if (!home.empty()) {
        configHome = std::filesystem::path(home) / ".config";
    } else {
        return portable;  // no home at all: the program's own folder is the only place left
    }
    return configHome / "kiboro" / kSettingsFileName;
}

std::filesystem::path SettingsFilePath(const std::optional<std::filesystem::path>& given) {
    const std::filesystem::path executable = platform::ExecutablePath();
    const std::filesystem::path executableFolder = executable.empty() ? executable : executable.parent_path();
    std::filesystem::path path =
        ChooseSettingsFilePath(given, executableFolder, Environment("XDG_CONFIG_HOME"), Environment("HOME"));
    // Equal folders mean the portable or last-resort choice, including both empty when the
    // program's path is unknown.
    if (!given && path.parent_path() != executableFolder) {
        // A failure shows later, when a store cannot write the file.
        (void)platform::CreateFolderForOwner(path.parent_path());
    }
    return path;
}

std::filesystem::path BrowserProfileFolder(const std::filesystem::path& settingsFile) {
    std::filesystem::path folder = settingsFile;
    // Appends without a separator, where /= would put the folder beneath the file.
    folder += ".browser";
    return folder;
}

}  // namespace kiboro::core
