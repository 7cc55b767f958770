/*
 * Prints the scheduled orders of one settings file as JSON or as an aligned table. RunListCommand
 * has StartCommand check the arguments and supply the table, then hands it to one of two
 * formatters, which build the whole text before anything reaches the stream. Both walk the slots
 * from 0 up to UsedCount, so the index doubles as the printed slot number.
 */
#include "cli/ListCommand.h"

#include <algorithm>
#include <array>

#include "cli/CommandStart.h"
#include "cli/OrderJson.h"
#include "cli/TerminalText.h"
#include "core/Clock.h"
#include "text/Cp932.h"
#include "text/Utf8.h"

namespace kiboro::cli {
namespace {

// A text of the file as a table cell: names come from pages and may carry terminal controls.
std::string Cell(std::string_view cp932) { return EscapeControlCharacters(Cp932ToUtf8(cp932)); }

// Columns a UTF-8 text takes in a terminal: East Asian wide characters count two.
std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    // Counts columns per character, not per byte: a hiragana letter takes three bytes in UTF-8, so
    // it moves i by three and width by two.
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = DecodeUtf8At(utf8, i);
        const char32_t cp = c.codePoint;
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
        width += wide ? 2 : 1;
        i += c.length;
    }
    return width;
}

}  // namespace

std::string OrdersAsJson(const core::OrderTable& table) {
    std::string out = "[";
    const int used = table.UsedCount();
    for (int i = 0; i < used; ++i) out += (i == 0 ? "\n" : ",\n") + ScheduledOrderJson(i, table.Item(i));
    // With no orders the bracket closes on the same line, giving "[]"; otherwise it gets a line of
    // its own.
    out += used == 0 ? "]\n" : "\n]\n";
    return out;
}

std::string OrdersAsText(const core::OrderTable& table) {
    const int used = table.UsedCount();
    if (used == 0) return {};
    using Row = std::array<std::string, 6>;
    // The headings are a row like the others, so they count towards the column widths.
    std::vector<Row> rows = {{"SLOT", "ORDER TIME", "QTY", "ID", "STATUS", "NAME"}};
    for (int i = 0; i < used; ++i) {
        const core::OrderItem& item = table.Item(i);
        rows.push_back({std::to_string(i), core::FormatLocalTime(item.OrderTime),
                        std::to_string(item.OrderCnt), Cell(item.ID), Cell(item.Status), Cell(item.Name)});
    }
    std::array<std::size_t, 6> widths{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the widest cell plus two: "0" under "SLOT" gets 4 - 1 + 2 = 5 spaces. The
            // last column gets none, but an empty name would leave the padding before it at the
            // line's end, hence the trim.
            if (c + 1 < row.size()) line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand = "list";
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand, .options = {"--json", kSettingsOption}, .settings = true}, args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    out << (start->options.Has("--json") ? OrdersAsJson(*start->table) : OrdersAsText(*start->table));
    // Flushing first brings a buffered write error, such as a full disk, into the stream state
    // that sets the exit code.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
