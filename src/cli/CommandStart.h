#pragma once
// What every command of the kiboro program opens before it does its work, and how it ends when it
// cannot: each command declares what it needs (CommandNeeds), StartCommand opens it in one fixed
// order, and a failure, there or later, is told by ReportFailure in one sentence with the exit code
// its kind gives.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "core/AppSettings.h"
#include "core/Endpoints.h"
#include "core/OrderTable.h"

namespace kiboro::cli {

// Why a command ends without doing its work.
struct CommandFailure {
    enum class Kind {
        WrongArguments,  // the command was called wrongly
        Locked,          // the settings file's instance lock was refused: mostly another kiboro holds it
        Failed,          // anything else
    };
    Kind kind = Kind::Failed;
    std::string reason{};                  // one sentence
    std::filesystem::path settingsPath{};  // Locked: the settings file whose lock was refused
};

CommandFailure WrongArguments(std::string reason);
CommandFailure Failure(std::string reason);

// The exit code of a failure: 2 when the command was called wrongly, 1 otherwise.
int ExitCode(const CommandFailure& failure);

// Prints the failure's sentence on err as "kiboro <command>: <reason>" ("kiboro: <reason>" for an
// empty command) and returns its exit code.
int ReportFailure(std::ostream& err, std::string_view command, const CommandFailure& failure);

// How an endpoints file (--endpoints) that cannot be used counts.
enum class EndpointsFile {
    Failure,        // it fails the command
    WrongArgument,  // it is a wrong argument, as a wrong address would be
};

// Whether a command holds the settings file's instance lock from its start to its end.
enum class LockUse {
    None,
    Held,
    // Held, and the new files that stores and receipt saves killed half-way left beside the file
    // and in its receipts folder are removed: with the lock held, no store can be running. For
    // the programs that run the orders, which write both.
    HeldAndSwept,
};

// What one command opens before it runs. A command that takes --endpoints reads the endpoints, and
// one that takes --settings works on a settings file, which the lock and the settings are of.
// StartCommand opens them in the order of the fields, and the first that fails ends the start.
struct CommandNeeds {
    // The command word in its failures' sentences; empty: "kiboro: …".
    std::string_view command{};
    // The options the command takes, as ParseOptions reads them.
    std::initializer_list<std::string_view> options{};
    // The one plain argument the command requires, named as its absence is told ("item address");
    // empty: it takes none.
    std::string_view argument{};
    EndpointsFile endpointsFile = EndpointsFile::Failure;
    // The command's own look at its arguments and at what it runs on, once the endpoints are read
    // (an item address is normalised by them) and before the lock is taken.
    std::function<std::optional<CommandFailure>(const Options&, const core::Endpoints&)> check{};
    LockUse lock = LockUse::None;
    // The settings and orders of the file: a file that does not exist yet loads as the defaults
    // with no orders, one that exists but cannot be read fails the command.
    bool settings = false;
};

// What StartCommand opened, for the command to keep until it ends (it holds the lock).
struct CommandStart {
    Options options{};
    // The build's endpoints, with the endpoints file laid over them where one was given.
    core::Endpoints endpoints{};
    // The settings file: --settings, else the usual one (SettingsFilePath); empty for a command that
    // takes no --settings.
    std::filesystem::path settingsPath{};
    InstanceLock lock{};
    // With CommandNeeds::settings; on the heap: the table holds 100 orders with their options.
    std::unique_ptr<core::AppSettings> settings{};
    std::unique_ptr<core::OrderTable> table{};
};

// Opens what needs declares for the arguments after the command word, or tells why it cannot:
// wrong options or a missing argument are WrongArguments, and so is an unusable endpoints file
// with EndpointsFile::WrongArgument.
core::Result<CommandStart, CommandFailure> StartCommand(const CommandNeeds& needs,
                                                        const std::vector<std::string>& args);

}  // namespace kiboro::cli
