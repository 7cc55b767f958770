#pragma once
// `kiboro list [--json] [--settings FILE]`: the scheduled orders of the settings file, in slot order.
// Reads the file and never writes it. Plain C++: no window and no Qt.

#include <ostream>
#include <string>
#include <vector>

#include "core/OrderTable.h"

namespace kiboro::cli {

// Exit code 0; 1 when the settings file exists but cannot be read; 2 for wrong arguments.
// A missing settings file lists nothing.
int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One JSON array with one object per order in use; texts converted from CP932 to UTF-8.
std::string OrdersAsJson(const core::OrderTable& table);

// A table for reading in a terminal (UTF-8), one line per order; empty when there are none.
std::string OrdersAsText(const core::OrderTable& table);

}  // namespace kiboro::cli
