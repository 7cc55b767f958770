#include "cli/ProgramStart.h"

#include "cli/CommandLine.h"
#include "core/AtomicFile.h"
#include "core/Receipt.h"

namespace kiboro {

core::Result<ProgramStart, StartRefusal> PrepareProgramStart(
    const std::vector<std::string>& args, std::initializer_list<std::string_view> accepted) {
    const core::Result<cli::Options> options = cli::ParseOptions(args, accepted);
    if (!options) return StartRefusal{2, options.error().reason, false, {}};
    core::Result<core::Endpoints> endpoints = cli::EndpointsFor(*options);
    if (!endpoints) return StartRefusal{1, endpoints.error().reason, false, {}};
    ProgramStart start{*std::move(endpoints), cli::SettingsFileFor(*options), InstanceLock(), options->flags};
    if (const core::MaybeError error = start.lock.Acquire(start.settingsPath)) {
        return StartRefusal{1, error->reason, true, start.settingsPath};
    }
    // With the lock held no store of this file, and no save of its receipts, can be running: a new
    // file beside it or among them is a killed store's.
    core::RemoveLeftoverNewFiles(start.settingsPath);
    core::RemoveLeftoverReceiptFiles(core::ReceiptFolder(start.settingsPath));
    return start;
}

}  // namespace kiboro
