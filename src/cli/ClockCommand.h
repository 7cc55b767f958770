#pragma once
// `kiboro clock [--json] [--endpoints FILE]`: measures the PC's clock against the time server
// (Endpoints::TimeServer, SNTP) and prints how far it is off and the round trip of the answer kept.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Prints "offset +0.123 s, delay 0.004 s (HOST:PORT)", or with --json one object
// {"server":"HOST:PORT","offset":0.123456,"delay":0.004321} (seconds; the offset is true time minus
// the PC's clock), on out. Exit code 0 when measured; 1 when the server gave no usable answer within
// the measurement's limit or the endpoints file cannot be used (one sentence on err); 2 for wrong
// arguments.
int RunClockCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kiboro::cli
