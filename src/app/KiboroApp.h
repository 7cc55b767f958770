#pragma once
// The desktop application: sets up Qt and the browser engine, runs the main window and ends the
// program when the main window ends.

#include <string>
#include <vector>

namespace kiboro {

class CkiboroApp {
  public:
    // Runs the program with its arguments after the program name ([--settings FILE] [--endpoints
    // FILE]); returns the exit code. A second instance on the same settings file ends at once with
    // one sentence on stderr.
    static int InitInstance(int& argc, char** argv, const std::vector<std::string>& args);
};

}  // namespace kiboro
