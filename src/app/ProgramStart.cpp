#include "app/ProgramStart.h"

#include <iostream>

#include "app/CommandLine.h"
#include "core/AtomicFile.h"

namespace kiboro {

std::optional<StartRefusal> PrepareProgramStart(const std::vector<std::string>& args, ProgramStart& start) {
    const cli::ParsedOptions parsed = cli::ParseOptions(args, {cli::kSettingsOption, cli::kEndpointsOption});
    if (parsed.error) return StartRefusal{2, parsed.error->reason, false};
    if (const MaybeError error = cli::EndpointsFor(parsed.options, start.endpoints)) {
        return StartRefusal{1, error->reason, false};
    }
    start.settingsPath = cli::SettingsFileFor(parsed.options);
    if (const MaybeError error = start.lock.Acquire(start.settingsPath)) {
        return StartRefusal{1, error->reason, true};
    }
    // With the lock held no store of this file can be running: a new file beside it is a killed store's.
    RemoveLeftoverNewFiles(start.settingsPath);
    return std::nullopt;
}

int PrintStartRefusal(const StartRefusal& refusal) {
    std::cerr << "kiboro: " << refusal.reason << "\n";
    return refusal.exitCode;
}

}  // namespace kiboro
