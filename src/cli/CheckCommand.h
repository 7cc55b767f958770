#pragma once
// `kiboro check [--json] [--settings FILE] [--endpoints FILE]`: reads the item page of every order
// that awaits its second and tells, per order, what would stand in its way (see item/OrderCheck.h).
// It writes and submits nothing. Needs no display.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Exit code 0 when no order has a problem; 1 when one has, or the settings file cannot be read;
// 2 for wrong arguments or an unreadable endpoints file. argc and argv go to the QApplication it
// creates.
int RunCheckCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace kiboro::cli
