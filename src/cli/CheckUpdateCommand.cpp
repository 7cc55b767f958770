#include "cli/CheckUpdateCommand.h"

#include "cli/CommandStart.h"
#include "cli/TerminalText.h"
#include "net/UpdateCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {

int RunCheckUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand = "check-update";
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand, .options = {kEndpointsOption}}, args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const core::Result<net::UpdateVerdict> result =
        net::CheckForUpdate(start->endpoints.VersionFileUrl, net::GetFileVersion());
    // The version file's text stands in the sentence: a line break shows, and nothing from the
    // server can drive the terminal.
    const std::string sentence = EscapeControlCharacters(Cp932ToUtf8(net::UpdateStatusText(result)));
    if (!result) return ReportFailure(err, kCommand, Failure(sentence + " " + result.error().reason));
    out << sentence << "\n";
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
