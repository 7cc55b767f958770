// The kiboro program: the first argument picks the command; see kiboro --help.
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/AcceptTermsCommand.h"
#include "cli/AddCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CheckUpdateCommand.h"
#include "cli/ClockCommand.h"
#include "cli/CommandLine.h"
#include "cli/CommandStart.h"
#include "cli/HeadlessRunner.h"
#include "cli/InteractiveTerminal.h"
#include "cli/ListCommand.h"
#include "cli/ReadCommand.h"
#include "cli/ReceiptsCommand.h"
#include "cli/SignInCommand.h"
#include "cli/SignOutCommand.h"
#include "desktop/KiboroApp.h"

namespace {

using Args = std::vector<std::string>;  // the arguments after the command word

int RunAcceptTerms(int& argc, char** argv, const Args& args) {
    // Must exist before applicationDirPath is asked and stay alive for the whole command. Qt keeps
    // the reference to argc, which is why it is handed down from main by reference and never
    // copied.
    const QCoreApplication app(argc, argv);  // for the program's own folder, where the terms text lies
    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    return kiboro::cli::RunAcceptTermsCommand(args, kiboro::cli::HelpFolders(programFolder),
                                              kiboro::StandardStreamsAreTerminal(), std::cin, std::cout,
                                              std::cerr);
}

// One row of the command table. Every command shares this signature, so main can call any row
// alike; rows that start no Qt application leave argc and argv unnamed.
struct Command {
    std::string_view name;
    int (*run)(int& argc, char** argv, const Args& args);
};

// Searched from the top for an exact name. The lambdas capture nothing, which lets them convert to
// the plain function pointer in Command.
constexpr Command kCommands[] = {
    {"list",
     [](int&, char**, const Args& args) { return kiboro::cli::RunListCommand(args, std::cout, std::cerr); }},
    {"receipts",
     [](int&, char**, const Args& args) {
         return kiboro::cli::RunReceiptsCommand(args, std::cout, std::cerr);
     }},
    {"check-update",
     [](int&, char**, const Args& args) {
         return kiboro::cli::RunCheckUpdateCommand(args, std::cout, std::cerr);
     }},
    {"clock",
     [](int&, char**, const Args& args) { return kiboro::cli::RunClockCommand(args, std::cout, std::cerr); }},
    {"accept-terms", RunAcceptTerms},
    {"--headless",
     [](int& argc, char** argv, const Args& args) { return kiboro::RunHeadless(argc, argv, args); }},
    {"read",
     [](int& argc, char** argv, const Args& args) {
         return kiboro::cli::RunReadCommand(argc, argv, args, std::cout, std::cerr);
     }},
    {"add",
     [](int& argc, char** argv, const Args& args) {
         return kiboro::cli::RunAddCommand(argc, argv, args, std::cout, std::cerr);
     }},
    {"check",
     [](int& argc, char** argv, const Args& args) {
         return kiboro::cli::RunCheckCommand(argc, argv, args, std::cout, std::cerr);
     }},
    {"sign-in",
     [](int& argc, char** argv, const Args& args) {
         return kiboro::cli::RunSignInCommand(argc, argv, args, std::cout, std::cerr);
     }},
    {"sign-out", [](int&, char**,
                    const Args& args) { return kiboro::cli::RunSignOutCommand(args, std::cout, std::cerr); }},
    {"--version",
     [](int&, char**, const Args&) {
         // The macro must expand to a string literal, since it is joined with its neighbours at
         // compile time.
         std::cout << "kiboro " KIBORO_VERSION "\n";
         return 0;
     }},
    {"--help",
     [](int&, char**, const Args&) {
         std::cout << kiboro::cli::kHelpText;
         return 0;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name, so argc must be at least 1. The arguments are copied before any Qt
    // object exists, so options that Qt takes out of argv are still in this list.
    const Args all(argv + 1, argv + argc);
    // No arguments and an empty first argument both give an empty word, which matches no row and
    // leads to the desktop application.
    const std::string word = all.empty() ? std::string() : all.front();
    for (const Command& command : kCommands) {
        // The command word is dropped: "list --settings f" runs list with "--settings" and "f". No
        // row has an empty name, so a match proves that all holds an element and begin() + 1 is
        // valid.
        if (word == command.name) return command.run(argc, argv, Args(all.begin() + 1, all.end()));
    }
    // No command word: the desktop application, which takes the options itself.
    if (word.empty() || word.starts_with(kiboro::cli::kSettingsOption) ||
        word.starts_with(kiboro::cli::kEndpointsOption)) {
        // The first argument is an option here, not a command word, so all is passed whole.
        // Matching by prefix lets "--settings=FILE" through as well as "--settings" followed by
        // the file.
        return kiboro::CkiboroApp::InitInstance(argc, argv, all);
    }
    // Reached by any other word, such as a misspelt "lst", before any command or window has
    // started.
    return kiboro::cli::ReportFailure(
        std::cerr, {}, kiboro::cli::WrongArguments("unknown command \"" + word + "\"; see kiboro --help."));
}
