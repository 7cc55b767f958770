/*
 * Carries a command from its raw arguments to an opened CommandStart. StartCommand parses them,
 * loads the endpoints, runs the command's own check, takes the lock and loads the settings, and
 * returns at the first failure, so wrong arguments are told before a lock is taken or a leftover
 * file removed. A failure travels as a CommandFailure, whose kind decides the exit code when
 * ReportFailure prints it.
 */
#include "cli/CommandStart.h"

#include <algorithm>
#include <utility>

#include "core/AtomicFile.h"
#include "core/Receipt.h"

namespace kiboro::cli {

CommandFailure WrongArguments(std::string reason) {
    return {CommandFailure::Kind::WrongArguments, std::move(reason), {}};
}

CommandFailure Failure(std::string reason) { return {CommandFailure::Kind::Failed, std::move(reason), {}}; }

int ExitCode(const CommandFailure& failure) {
    return failure.kind == CommandFailure::Kind::WrongArguments ? 2 : 1;
}

int ReportFailure(std::ostream& err, std::string_view command, const CommandFailure& failure) {
    err << "kiboro" << (command.empty() ? "" : " ") << command << ": " << failure.reason << "\n";
    return ExitCode(failure);
}

core::Result<CommandStart, CommandFailure> StartCommand(const CommandNeeds& needs,
                                                        const std::vector<std::string>& args) {
    core::Result<Options> options = ParseOptions(args, needs.options, needs.argument.empty() ? 0 : 1);
    if (!options) return WrongArguments(options.error().reason);
    if (!needs.argument.empty() && options->positional.empty())
        return WrongArguments("no " + std::string(needs.argument) + " given; see kiboro --help.");

    core::Result<core::Endpoints> endpoints = EndpointsFor(*options);
    if (!endpoints) {
        return needs.endpointsFile == EndpointsFile::WrongArgument ? WrongArguments(endpoints.error().reason)
                                                                   : Failure(endpoints.error().reason);
    }
    if (needs.check) {
        if (std::optional<CommandFailure> failure = needs.check(*options, *endpoints))
            return *std::move(failure);
    }

    // options and endpoints are moved from here, so the steps below read start.options instead.
    CommandStart start{.options = *std::move(options), .endpoints = *std::move(endpoints)};
    // Only a command that takes a settings file asks for its place: the usual one's folder is made
    // when it is missing.
    const bool takesSettings =
        std::find(needs.options.begin(), needs.options.end(), kSettingsOption) != needs.options.end();
    if (takesSettings) start.settingsPath = SettingsFileFor(start.options);

    // settingsPath is empty unless the command lists kSettingsOption, so a command that asks for
    // the lock or the settings must list it too.
    if (needs.lock != LockUse::None) {
        if (const core::MaybeError error = start.lock.Acquire(start.settingsPath))
            return CommandFailure{CommandFailure::Kind::Locked, error->reason, start.settingsPath};
    }
    // Has to follow a successful Acquire: without the lock, another kiboro could still be writing
    // the files removed here.
    if (needs.lock == LockUse::HeldAndSwept) {
        core::RemoveLeftoverNewFiles(start.settingsPath);
        core::RemoveLeftoverReceiptFiles(core::ReceiptFolder(start.settingsPath));
    }
    // Comes after the lock, where one is asked for, so that no other holder of it stores between
    // this read and the command's work.
    if (needs.settings) {
        start.settings = std::make_unique<core::AppSettings>();
        start.table = std::make_unique<core::OrderTable>();
        if (const core::MaybeError error =
                core::LoadSettings(start.settingsPath, *start.settings, *start.table))
            return Failure(error->reason);
    }
    return start;
}

}  // namespace kiboro::cli
