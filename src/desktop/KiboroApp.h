#pragma once
// The desktop application: sets up Qt and the browser engine, runs the main window and ends the
// program when the main window ends.

#include <string>
#include <vector>

#include "cli/CommandStart.h"

namespace kiboro {

class CkiboroDlg;
class InstanceActivation;

class CkiboroApp {
  public:
    // Runs the program with its arguments after the program name ([--settings FILE] [--endpoints
    // FILE]); returns the exit code. A start refused for wrong arguments says so on stderr; any
    // other refusal (another instance on the same settings file, an unreadable endpoints file) also
    // in a message box, since a start from the desktop has no terminal.
    static int InitInstance(int& argc, char** argv, const std::vector<std::string>& args);

    // What InitInstance opens first: the options, the endpoints and the settings file's lock (the
    // window loads the settings itself).
    static core::Result<cli::CommandStart, cli::CommandFailure> Start(const std::vector<std::string>& args);

    // With Qt up: a refusal of the instance lock first asks the instance that holds the settings
    // file to come to the front; then the refusal is shown in a message box. Returns its exit code.
    static int ShowStartRefusal(const cli::CommandFailure& refusal);

    // Whenever a refused second start asks, window comes to the front, out of the notification area
    // too, where the platform lets a program raise its own window.
    static void ComeForwardWhenAsked(InstanceActivation& activation, CkiboroDlg& window);
};

}  // namespace kiboro
