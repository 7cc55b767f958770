#pragma once
// `kiboro check-update [--endpoints FILE]`: asks the maker's version file whether a newer release
// exists and prints the answer as one sentence (UTF-8). Opens nothing and stores nothing.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Exit code 0 when the check ran (the version is the newest, or another one is offered, on out);
// 1 when the version file could not be read or the endpoints file not loaded (on err); 2 for wrong
// arguments.
int RunCheckUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kiboro::cli
