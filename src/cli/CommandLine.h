#pragma once
// Argument parsing shared by the commands of the kiboro program, and the help text.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Endpoints.h"
#include "core/Error.h"

namespace kiboro::cli {

inline constexpr std::string_view kSettingsOption = "--settings";
inline constexpr std::string_view kEndpointsOption = "--endpoints";
inline constexpr std::string_view kNotifyOption = "--notify";  // kiboro --headless only
// The plain argument of read and add, as its absence is told.
inline constexpr std::string_view kItemAddress = "item address";

struct Options {
    std::optional<std::filesystem::path> settingsFile;   // --settings FILE
    std::optional<std::filesystem::path> endpointsFile;  // --endpoints FILE
    std::vector<std::string> flags;                      // the allowed flags that were given
    std::vector<std::string> positional;                 // plain arguments, in order
    // The other options that take a value, each as often as given, in order.
    std::vector<std::pair<std::string, std::string>> values;

    bool Has(std::string_view flag) const;
    // Every value given to option name, in order.
    std::vector<std::string> ValuesOf(std::string_view name) const;
};

// Reads the arguments that follow the command word. accepted lists what the command takes:
// "--settings" and "--endpoints" take a value (as the next argument or after "="), and so does an
// entry written with a trailing "=" ("--at=" accepts "--at VALUE" and "--at=VALUE"); any other
// entry is a flag. At most maxPositional plain arguments are taken. The reason, for the user, names an
// unknown option, a missing or needless value, or an argument too many.
core::Result<Options> ParseOptions(const std::vector<std::string>& args,
                                   std::initializer_list<std::string_view> accepted,
                                   std::size_t maxPositional = 0);

// The settings file the options name, else the usual place (see SettingsFilePath).
std::filesystem::path SettingsFileFor(const Options& options);

// The build's endpoints with the options' endpoints file, if any, laid over them; or why that file
// cannot be used.
core::Result<core::Endpoints> EndpointsFor(const Options& options);

// The usage text printed by --help.
extern const std::string_view kHelpText;

// The two help texts the program shows, by file name (UTF-8).
inline constexpr std::string_view kUsageTextFile = "キボロですの使い方.txt";
inline constexpr std::string_view kTermsTextFile = "ダウンロードしたソフトウェアをご使用される前に.txt";

// The folders searched, in order, for the help texts: the program's own folder (the build tree,
// where the build puts them beside the program, and a portable copy), then ../share/kiboro (the
// installed layout).
std::vector<std::filesystem::path> HelpFolders(const std::filesystem::path& programFolder);

// The first regular file named fileName in folders; std::nullopt when there is none.
std::optional<std::filesystem::path> FindHelpText(const std::vector<std::filesystem::path>& folders,
                                                  std::string_view fileName);

}  // namespace kiboro::cli
