/*
 * Turns a typed yes into a stored setting. StartCommand supplies the settings and order table or a
 * failure to report; then the terms text is found and printed, one line is read, and the store
 * comes last. A return before that store leaves the acceptance unrecorded.
 */
#include "cli/AcceptTermsCommand.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "cli/CommandStart.h"
#include "text/Cp932.h"

namespace kiboro::cli {
namespace {

// Trims blanks at both ends, then compares the whole rest, so " Yes \r" passes while "y" and "yes
// please" do not. The '\r' matters because getline strips only the '\n' of a CRLF line.
bool IsYes(std::string answer) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!answer.empty() && blank(answer.back())) answer.pop_back();
    std::size_t start = 0;
    while (start < answer.size() && blank(answer[start])) ++start;
    return ToLowerCp932(answer.substr(start)) == "yes";
}

}  // namespace

int RunAcceptTermsCommand(const std::vector<std::string>& args,
                          const std::vector<std::filesystem::path>& helpFolders, bool terminal,
                          std::istream& in, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand{};  // its sentences begin "kiboro: "
    const core::Result<CommandStart, CommandFailure> start = StartCommand(
        {.command = kCommand,
         .options = {kSettingsOption},
         .check = [terminal](const Options&, const core::Endpoints&) -> std::optional<CommandFailure> {
             // Decided within StartCommand, ahead of the Agree test, so a run without a terminal
             // fails even where the terms were accepted before.
             if (terminal) return std::nullopt;
             return Failure("accept-terms asks for your acceptance on a terminal; run it in one.");
         },
         // Every program that writes the file holds its lock: a running instance keeps its own
         // copy of the settings and would write the old value back.
         .lock = LockUse::Held,
         .settings = true},
        args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const std::filesystem::path& path = start->settingsPath;
    core::AppSettings& settings = *start->settings;
    if (settings.Agree != 0) {
        out << "The terms of use are already accepted in " << path.string() << ".\n";
        return 0;
    }

    const std::optional<std::filesystem::path> termsFile = FindHelpText(helpFolders, kTermsTextFile);
    std::ifstream terms;
    if (termsFile) terms.open(*termsFile, std::ios::binary);
    // A file not found, one that cannot be opened and an empty one all end as empty text, which
    // the next test refuses.
    const std::string text = terms ? std::string(std::istreambuf_iterator<char>(terms), {}) : std::string();
    if (text.empty()) {
        return ReportFailure(err, kCommand,
                             Failure("The terms of use (" + std::string(kTermsTextFile) +
                                     ") were not found beside the program or in ../share/kiboro, so they "
                                     "cannot be accepted."));
    }
    // The prompt ends without a newline, so it is flushed to appear before the read blocks.
    out << text << "\n"
        << "Do you accept these terms of use? Type yes to accept: " << std::flush;
    std::string answer;
    // End of input with nothing typed counts as a refusal.
    if (!std::getline(in, answer) || !IsYes(answer))
        return ReportFailure(err, kCommand,
                             Failure("The terms of use were not accepted; nothing was stored."));

    settings.Agree = 1;
    const core::FixedLayout layout(settings);
    if (const core::MaybeError error =
            core::StoreSettings(path, core::StoreMode::SettingsOnly, settings, *start->table, layout)) {
        return ReportFailure(err, kCommand, Failure("The acceptance was not stored: " + error->reason));
    }
    out << "The terms of use are accepted; stored in " << path.string() << ".\n";
    return 0;
}

}  // namespace kiboro::cli
