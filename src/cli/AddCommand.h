#pragma once
// `kiboro add URL --at "YYYY/MM/DD HH:MM:SS" [--quantity N] [--choose LABEL=VALUE]... [--item N]
// [--settings FILE] [--endpoints FILE]`: schedules an order of an item page without the window. The
// page is read as the add dialog reads it, the entry checked by the dialog's own rules, and the order
// stored into the first free slot of the settings file. Needs no display.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Exit code 0 when the order was stored; 1 when it was refused (one sentence on err); 2 for wrong
// arguments or an unreadable endpoints file. argc and argv go to the QApplication it creates.
int RunAddCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);

}  // namespace kiboro::cli
