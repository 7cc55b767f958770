#pragma once
// `kiboro accept-terms [--settings FILE]`: shows the terms of use on the terminal and, when the
// person there answers "yes", records their acceptance in the settings file ("Agree=1", a store of
// the settings only), as the desktop application's first start does. The headless runner orders
// only once this has happened. Plain C++: no window and no Qt.

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kiboro::cli {

// helpFolders: where the terms text is looked for (HelpFolders). terminal: whether in and out are
// a terminal; without one nothing is asked, since no person would be there to read the terms.
// Exit code 0 when the terms are accepted (now or before); 1 when they were not, or without a
// terminal, the terms text, the instance lock or a readable settings file; 2 for wrong arguments.
int RunAcceptTermsCommand(const std::vector<std::string>& args,
                          const std::vector<std::filesystem::path>& helpFolders, bool terminal,
                          std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kiboro::cli
