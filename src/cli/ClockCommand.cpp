/*
 * Turns one clock measurement into one line of output: StartCommand reads the options and
 * endpoints, MeasureClock queries the time server they name, and the result is printed as JSON or
 * as plain text. A failure at either stage goes through ReportFailure and leaves out untouched.
 */
#include "cli/ClockCommand.h"

#include <charconv>

#include "cli/CommandStart.h"
#include "net/Sntp.h"
#include "text/Json.h"

namespace kiboro::cli {
namespace {

constexpr std::string_view kJsonFlag = "--json";

// seconds with a fixed number of decimals, a dot whatever the locale.
std::string Decimals(double seconds, int decimals) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, decimals);
    // to_chars reports an error when the digits don't fit the 64 characters; the text is then "0".
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0");
}

}  // namespace

int RunClockCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand = "clock";
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand, .options = {kJsonFlag, kEndpointsOption}}, args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const core::Result<net::ClockMeasurement> clock = net::MeasureClock(start->endpoints.TimeServer);
    if (!clock) return ReportFailure(err, kCommand, Failure(clock.error().reason));
    if (start->options.Has(kJsonFlag)) {
        // Microseconds: finer than the plain form, for programs that act on the offset.
        out << "{\"server\":" << JsonQuote(clock->server) << ",\"offset\":" << Decimals(clock->offset, 6)
            << ",\"delay\":" << Decimals(clock->delay, 6) << "}\n";
    } else {
        // to_chars writes a minus but no plus, so the plus is added here: 0.1234 prints as +0.123.
        out << "offset " << (clock->offset >= 0 ? "+" : "") << Decimals(clock->offset, 3) << " s, delay "
            << Decimals(clock->delay, 3) << " s (" << clock->server << ")\n";
    }
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
