#include "app/ProgramStart.h"

#include <iostream>

#include "app/CommandLine.h"
#include "core/AtomicFile.h"

namespace kiboro {

std::optional<int> PrepareProgramStart(const std::vector<std::string>& args, ProgramStart& start) {
    const cli::ParsedOptions parsed = cli::ParseOptions(args, {cli::kSettingsOption, cli::kEndpointsOption});
    if (parsed.error) {
        std::cerr << "kiboro: " << parsed.error->reason << "\n";
        return 2;
    }
    if (const MaybeError error = cli::EndpointsFor(parsed.options, start.endpoints)) {
        std::cerr << "kiboro: " << error->reason << "\n";
        return 1;
    }
    start.settingsPath = cli::SettingsFileFor(parsed.options);
    if (const MaybeError error = start.lock.Acquire(start.settingsPath)) {
        std::cerr << "kiboro: " << error->reason << "\n";
        return 1;
    }
    // With the lock held no store of this file can be running: a new file beside it is a killed store's.
    RemoveLeftoverNewFiles(start.settingsPath);
    return std::nullopt;
}

}  // namespace kiboro
