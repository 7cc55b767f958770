#pragma once
// What the desktop application and the headless runner do before either starts: read the options,
// the endpoints and the settings file's place, and take the one-instance lock on that file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/InstanceLock.h"
#include "core/Endpoints.h"

namespace kiboro {

struct ProgramStart {
    Endpoints endpoints;
    std::filesystem::path settingsPath;
    InstanceLock lock;
};

// Why a start was refused; the caller tells the user.
struct StartRefusal {
    int exitCode;        // 2 for wrong arguments, 1 otherwise
    std::string reason;  // one sentence
    bool locked;         // the instance lock was refused: mostly another instance holds it
};

// Fills start from `[--settings FILE] [--endpoints FILE]`; settingsPath is set by the time the lock
// is asked for.
std::optional<StartRefusal> PrepareProgramStart(const std::vector<std::string>& args, ProgramStart& start);

// Prints the refusal in one sentence on stderr; returns its exit code.
int PrintStartRefusal(const StartRefusal& refusal);

}  // namespace kiboro
