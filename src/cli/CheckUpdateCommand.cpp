#include "cli/CheckUpdateCommand.h"

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "net/UpdateCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {

int RunCheckUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const core::Result<Options> options = ParseOptions(args, {kEndpointsOption});
    if (!options) {
        err << "kiboro check-update: " << options.error().reason << "\n";
        return 2;
    }
    const core::Result<core::Endpoints> endpoints = EndpointsFor(*options);
    if (!endpoints) {
        err << "kiboro check-update: " << endpoints.error().reason << "\n";
        return 1;
    }
    const core::Result<net::UpdateVerdict> result =
        net::CheckForUpdate(endpoints->VersionFileUrl, net::GetFileVersion());
    // The version file's text stands in the sentence: a line break shows, and nothing from the
    // server can drive the terminal.
    const std::string sentence = EscapeControlCharacters(Cp932ToUtf8(net::UpdateStatusText(result)));
    if (!result) {
        err << "kiboro check-update: " << sentence << " " << result.error().reason << "\n";
        return 1;
    }
    out << sentence << "\n";
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
