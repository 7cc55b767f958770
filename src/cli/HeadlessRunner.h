#pragma once
// kiboro --headless [--settings FILE] [--endpoints FILE]: the scheduler and every due order with
// no main window. One line per event on stderr; results are stored in the settings file as the
// main window stores them. It runs only once the terms of use are accepted in the settings file
// (kiboro accept-terms, or the desktop application's first start); otherwise it ends at once.
// SIGINT and SIGTERM end it cleanly: an order in progress ends as a failure and is stored first.

#include <string>
#include <vector>

namespace kiboro {

// args: the arguments after "--headless". Returns the exit code.
int RunHeadless(int& argc, char** argv, const std::vector<std::string>& args);

}  // namespace kiboro
