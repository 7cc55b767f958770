#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kiboro::core {

// Where the settings file lives: the file given on the command line (--settings FILE); else
// kiboro.dat beside the program file when that file exists (portable use); else
// $XDG_CONFIG_HOME/kiboro/kiboro.dat, or ~/.config/kiboro/kiboro.dat. The folder of that last
// choice is created (owner only) when it is missing; nothing else is created.
std::filesystem::path SettingsFilePath(const std::optional<std::filesystem::path>& given);

// The same choice from explicit inputs, creating nothing. executableFolder is the folder of the
// program file; xdgConfigHome and home are the environment's values (empty when unset).
std::filesystem::path ChooseSettingsFilePath(const std::optional<std::filesystem::path>& given,
                                             const std::filesystem::path& executableFolder,
                                             std::string_view xdgConfigHome, std::string_view home);

inline constexpr std::string_view kSettingsFileName = "kiboro.dat";

// The folder of the settings file's signed-in browser profile (cookies, site storage, cache):
// beside it, named after it ("kiboro.dat.browser"), so that each settings file has its own.
std::filesystem::path BrowserProfileFolder(const std::filesystem::path& settingsFile);

}  // namespace kiboro::core
