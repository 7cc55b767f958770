#pragma once
// `kiboro sign-in [--settings FILE] [--endpoints FILE]`: signs the settings file's member in, in its
// signed-in browser profile, through today's login. Needs no display.

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// Exit code 0 when signed in ("signed in as <member ID>" on out); 1 with one sentence on err when
// not (the login's own words for a refused account, a step that needs a person, no answer, no
// member ID, another kiboro on the settings file); 2 for wrong arguments or an unusable endpoints
// file. argc and argv go to the QApplication it creates.
int RunSignInCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

}  // namespace kiboro::cli
