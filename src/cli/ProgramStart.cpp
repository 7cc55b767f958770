#include "cli/ProgramStart.h"

#include "cli/CommandLine.h"
#include "core/AtomicFile.h"
#include "core/Receipt.h"

namespace kiboro {

Result<ProgramStart, StartRefusal> PrepareProgramStart(const std::vector<std::string>& args,
                                                       std::initializer_list<std::string_view> accepted) {
    const Result<cli::Options> options = cli::ParseOptions(args, accepted);
    if (!options) return StartRefusal{2, options.error().reason, false, {}};
    Result<Endpoints> endpoints = cli::EndpointsFor(*options);
    if (!endpoints) return StartRefusal{1, endpoints.error().reason, false, {}};
    ProgramStart start{*std::move(endpoints), cli::SettingsFileFor(*options), InstanceLock(), options->flags};
    if (const MaybeError error = start.lock.Acquire(start.settingsPath)) {
        return StartRefusal{1, error->reason, true, start.settingsPath};
    }
    // With the lock held no store of this file, and no save of its receipts, can be running: a new
    // file beside it or among them is a killed store's.
    RemoveLeftoverNewFiles(start.settingsPath);
    RemoveLeftoverReceiptFiles(ReceiptFolder(start.settingsPath));
    return start;
}

}  // namespace kiboro
