#pragma once
// `kiboro sign-out [--settings FILE]`: clears the settings file's signed-in browser profile.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Removes the profile's folder (cookies, site storage, cache) and prints one line; exit code 0,
// also when there was none. 1 with one sentence on err when another kiboro holds the settings file
// or the folder cannot be removed; 2 for wrong arguments.
int RunSignOutCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kiboro::cli
