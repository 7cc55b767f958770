#pragma once
// `kiboro receipts [--json] [--settings FILE]`: the receipts of the order runs of a settings file,
// newest first. Reads and never writes. Plain C++: no window and no Qt.

#include <ostream>
#include <string>
#include <vector>

#include "core/Receipt.h"

namespace kiboro::cli {

// Exit code 0, also when there are no receipts or some are damaged (each of those is skipped with
// one line on err); 1 when the receipts folder cannot be read; 2 for wrong arguments.
int RunReceiptsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One line for a terminal (UTF-8, control characters as escapes), without its line end:
// "2027/01/01 09:00:00  shop-a:10000001  success  submitted +0.4 ms  clock +0.012 s", or for a
// failure "... failure (time limit)  not submitted  clock unknown" ("submission unknown" for a run
// that kiboro's end interrupted). A run over app pages tells its add press instead ("added +0.4 ms",
// "not added"); the result may be "unconfirmed"; the order number follows where the run learnt it
// ("...  clock +0.012 s  order 123456-20270101-0000000001").
std::string ReceiptLine(const core::Receipt& receipt);

}  // namespace kiboro::cli
