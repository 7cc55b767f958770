#pragma once
// What the desktop application and the headless runner do before either starts: read the options,
// the endpoints and the settings file's place, and take the one-instance lock on that file.

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "core/Endpoints.h"
#include "core/Error.h"

namespace kiboro {

struct ProgramStart {
    core::Endpoints endpoints;
    std::filesystem::path settingsPath;
    InstanceLock lock;
    std::vector<std::string> flags;  // the flags among those accepted that were given
};

// Why a start was refused. The caller tells the user: the reason on stderr, and a desktop start also
// in a message box.
struct StartRefusal {
    int exitCode;                        // 2 for wrong arguments, 1 otherwise
    std::string reason;                  // one sentence
    bool locked;                         // the instance lock was refused: mostly another instance holds it
    std::filesystem::path settingsPath;  // the file whose lock was refused; empty before it is known
};

// The start that `[--settings FILE] [--endpoints FILE]` ask for, its settings file locked; or why it
// is refused. accepted: the options the command takes (the headless runner's flags besides these two).
core::Result<ProgramStart, StartRefusal> PrepareProgramStart(
    const std::vector<std::string>& args,
    std::initializer_list<std::string_view> accepted = {cli::kSettingsOption, cli::kEndpointsOption});

}  // namespace kiboro
