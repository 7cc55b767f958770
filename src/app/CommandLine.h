#pragma once
// Argument parsing shared by the commands of the kiboro program, and the help text.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Endpoints.h"
#include "core/Error.h"

namespace kiboro::cli {

inline constexpr std::string_view kSettingsOption = "--settings";
inline constexpr std::string_view kEndpointsOption = "--endpoints";

struct Options {
    std::optional<std::filesystem::path> settingsFile;   // --settings FILE
    std::optional<std::filesystem::path> endpointsFile;  // --endpoints FILE
    std::vector<std::string> flags;                      // the allowed flags that were given
    std::vector<std::string> positional;                 // plain arguments, in order

    bool Has(std::string_view flag) const;
};

struct ParsedOptions {
    Options options;
    MaybeError error;  // a reason for the user: unknown option, missing value, too many arguments
};

// Reads the arguments that follow the command word. accepted lists what the command takes:
// "--settings" and "--endpoints" take a value (as the next argument or after "="), any other entry
// is a flag. At most maxPositional plain arguments are taken.
ParsedOptions ParseOptions(const std::vector<std::string>& args, std::initializer_list<std::string_view> accepted,
                           std::size_t maxPositional = 0);

// The settings file the options name, else the usual place (see SettingsFilePath).
std::filesystem::path SettingsFileFor(const Options& options);

// The build's endpoints with the options' endpoints file, if any, laid over them.
MaybeError EndpointsFor(const Options& options, Endpoints& endpoints);

// The usage text printed by --help.
extern const std::string_view kHelpText;

}  // namespace kiboro::cli
