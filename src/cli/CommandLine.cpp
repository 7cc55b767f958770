/*
 * Turns a command's arguments into Options and derives from them the files the command works with.
 * ParseOptions sorts each argument into a file option, another option with a value, a flag or a
 * plain argument, and stops at the first one that doesn't fit. SettingsFileFor and EndpointsFor
 * take the parsed result and fall back to the usual settings place and the default endpoints.
 * HelpFolders and FindHelpText stand apart from this and locate a help text on disk.
 */
#include "cli/CommandLine.h"

#include <algorithm>

#include "core/SettingsFilePath.h"

namespace kiboro::cli {

// One literal line per line of the help text.
// clang-format off
const std::string_view kHelpText =
    "Usage:\n"
    "  kiboro [--settings FILE] [--endpoints FILE]            the desktop application\n"
    "  kiboro --headless [--settings FILE] [--endpoints FILE] [--notify]\n"
    "                                                         scheduler and orders with no window; one line per event\n"
    "                                                         on stderr; SIGINT/SIGTERM end it cleanly; --notify: each\n"
    "                                                         outcome also as a desktop notification\n"
    "  kiboro list [--json] [--settings FILE]                 the scheduled orders\n"
    "  kiboro receipts [--json] [--settings FILE]             the receipts of the order runs, newest first\n"
    "  kiboro read URL [--json] [--endpoints FILE]            read an item page with the hidden browser, print the items found\n"
    "  kiboro add URL --at \"YYYY/MM/DD HH:MM:SS\" [--quantity N] [--choose LABEL=VALUE]... [--item N]\n"
    "             [--settings FILE] [--endpoints FILE]     read the page and schedule an order of its item\n"
    "  kiboro check [--json] [--settings FILE] [--endpoints FILE]\n"
    "                                                         check each waiting order against its item page now\n"
    "  kiboro check-update [--endpoints FILE]                 ask the maker's site whether another release exists\n"
    "  kiboro clock [--json] [--endpoints FILE]               how far the PC's clock is off true time (SNTP, TimeServer)\n"
    "  kiboro accept-terms [--settings FILE]                  show the terms of use and accept them (--headless needs it)\n"
    "  kiboro sign-in [--settings FILE] [--endpoints FILE]    sign the member in to today's login, in kiboro's browser profile\n"
    "  kiboro sign-out [--settings FILE]                      clear kiboro's browser profile (its cookies and storage)\n"
    "  kiboro --version | --help\n";
// clang-format on

bool Options::Has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

core::Result<Options> ParseOptions(const std::vector<std::string>& args,
                                   std::initializer_list<std::string_view> accepted,
                                   std::size_t maxPositional) {
    Options o;
    const auto isAccepted = [&](std::string_view name) {
        return std::find(accepted.begin(), accepted.end(), name) != accepted.end();
    };
    // The two file options take a value although they are listed without a trailing "="; for the
    // others it is the entry's "=" that tells, so "--at=" in accepted makes "--at" take one.
    const auto takesValue = [&](const std::string& name) {
        return name == kSettingsOption || name == kEndpointsOption || isAccepted(name + "=");
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty string, "-" and "-x" count as plain arguments. "--" alone goes on as an option
        // name, so it is refused as unknown unless a command accepts it.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (o.positional.size() >= maxPositional) {
                return core::Error{"Unexpected argument \"" + arg + "\"; see kiboro --help."};
            }
            o.positional.push_back(arg);
            continue;
        }
        // Only the first "=" splits: "--choose=Color=Red" gives the name "--choose" and the value
        // "Color=Red". Without one, equals is npos and the name is the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (!isAccepted(name) && !isAccepted(name + "=")) {
            return core::Error{"Unknown option \"" + name + "\"; see kiboro --help."};
        }
        if (takesValue(name)) {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even when it begins with
                // "--". The increment keeps the loop from reading it a second time as an argument
                // of its own.
                value = args[++i];
            }
            const bool isFile = name == kSettingsOption || name == kEndpointsOption;
            // Catches both "--at=" with nothing behind it and "--at" as the last argument, since
            // value stays empty in either case.
            if (value.empty()) {
                return core::Error{"The option " + name +
                                   (isFile ? " needs a file name." : " needs a value.")};
            }
            // A file option given twice keeps the last file, while the other options add one entry
            // per use.
            if (isFile) {
                (name == kSettingsOption ? o.settingsFile : o.endpointsFile) = std::filesystem::path(value);
            } else {
                o.values.emplace_back(name, std::move(value));
            }
        } else if (equals != std::string::npos) {
            return core::Error{"The option " + name + " takes no value."};
        } else if (!o.Has(name)) {
            // A flag given twice is stored once and is no error.
            o.flags.push_back(name);
        }
    }
    return o;
}

std::vector<std::string> Options::ValuesOf(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [option, value] : values)
        if (option == name) found.push_back(value);
    return found;
}

std::filesystem::path SettingsFileFor(const Options& options) {
    return core::SettingsFilePath(options.settingsFile);
}

std::vector<std::filesystem::path> HelpFolders(const std::filesystem::path& programFolder) {
    return {programFolder, programFolder / ".." / "share" / "kiboro"};
}

std::optional<std::filesystem::path> FindHelpText(const std::vector<std::filesystem::path>& folders,
                                                  std::string_view fileName) {
    // The name's bytes are UTF-8; passed as a u8string they are read as such, whatever narrow
    // encoding the platform uses for paths.
    const std::filesystem::path name(std::u8string(fileName.begin(), fileName.end()));
    for (const std::filesystem::path& folder : folders) {
        // With an error_code, a folder that is missing or can't be read counts as no match and the
        // search goes on; the overload without it would throw.
        std::error_code error;
        std::filesystem::path file = folder / name;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

core::Result<core::Endpoints> EndpointsFor(const Options& options) {
    core::Endpoints endpoints = core::DefaultEndpoints();
    if (options.endpointsFile) {
        // The file is laid over the defaults already in endpoints. On an error only the reason is
        // returned, so a half-filled set never reaches the caller.
        if (core::MaybeError error = core::LoadEndpoints(*options.endpointsFile, endpoints))
            return std::move(*error);
    }
    return endpoints;
}

}  // namespace kiboro::cli
