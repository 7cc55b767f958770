#pragma once
// What the desktop application and the headless runner do before either starts: read the options,
// the endpoints and the settings file's place, and take the one-instance lock on that file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Endpoints.h"
#include "order/InstanceLock.h"

namespace kiboro {

struct ProgramStart {
    Endpoints endpoints;
    std::filesystem::path settingsPath;
    order::InstanceLock lock;
};

// Fills start from `[--settings FILE] [--endpoints FILE]`. On failure it prints the reason in one
// sentence on stderr and gives the exit code: 2 for wrong arguments, 1 otherwise.
std::optional<int> PrepareProgramStart(const std::vector<std::string>& args, ProgramStart& start);

}  // namespace kiboro
