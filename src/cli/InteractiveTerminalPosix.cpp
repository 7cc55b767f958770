/*
 * Asks isatty about both descriptors; a pipe on either gives false.
 */
#include <unistd.h>

#include "cli/InteractiveTerminal.h"

namespace kiboro {

bool StandardStreamsAreTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

}  // namespace kiboro
