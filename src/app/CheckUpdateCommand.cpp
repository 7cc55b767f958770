/*
 * Asks for the latest version and reports it as one sentence, with the outcome in the exit code.
 * Options are parsed first and endpoints loaded next, so a failure in either ends the command
 * before the version file is asked for. Wrong arguments give 2, and later failures give 1 with
 * their reason on err.
 */
#include "app/CheckUpdateCommand.h"

#include "app/CommandLine.h"
#include "net/UpdateCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {

namespace {

// The version file's text is printed inside a sentence: control bytes are written as escapes, so a
// line break shows and nothing from the server can drive the terminal.
std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The high and low half of the byte each pick a digit: 0x1B gives 1 and B, written as
            // \x1B.
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int RunCheckUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedOptions parsed = ParseOptions(args, {kEndpointsOption});
    if (parsed.error) {
        err << "kiboro check-update: " << parsed.error->reason << "\n";
        return 2;
    }
    Endpoints endpoints;
    if (const MaybeError error = EndpointsFor(parsed.options, endpoints)) {
        err << "kiboro check-update: " << error->reason << "\n";
        return 1;
    }
    net::UpdateCheckResult result = net::CheckForUpdate(endpoints.VersionFileUrl, net::GetFileVersion());
    // Escaped before the sentence is built around it, while the server's text still stands apart
    // from the program's own words.
    result.latestVersion = Printable(result.latestVersion);
    const std::string sentence = Cp932ToUtf8(net::UpdateStatusText(result));
    if (result.outcome == net::UpdateOutcome::NoInformation) {
        err << "kiboro check-update: " << sentence << " " << result.reason << "\n";
        return 1;
    }
    out << sentence << "\n";
    // A stream that failed while writing turns the result into 1.
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
