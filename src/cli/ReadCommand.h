#pragma once
// `kiboro read URL [--json] [--endpoints FILE]`: reads one item page with the hidden browser and
// prints the items found. Needs no display: without one it runs on the offscreen platform.

#include <ostream>
#include <string>
#include <vector>

#include "core/OrderItem.h"

namespace kiboro::cli {

// Exit code 0 when at least one item was read; 1 when none was (the reason on err); 2 for wrong
// arguments or an unreadable endpoints file. argc and argv go to the QApplication it creates.
int RunReadCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err);

// One JSON object: the address read and the items with their option groups; texts as UTF-8.
std::string ItemsAsJson(const std::string& url, const std::vector<core::OrderItem>& items);

}  // namespace kiboro::cli
