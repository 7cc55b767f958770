#pragma once
// Whether a person can be asked something on the terminal. One implementation file per platform.

namespace kiboro {

// Standard input and standard output are both a terminal.
bool StandardStreamsAreTerminal();

}  // namespace kiboro
