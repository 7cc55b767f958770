/*
 * Prints the stored order receipts that belong to one settings file, one line each or as a JSON
 * array. RunReceiptsCommand lists the receipt files, reads them one at a time and gathers the
 * whole output before writing it, while ReceiptLine formats a single receipt for the text form.
 */
#include "cli/ReceiptsCommand.h"

#include "cli/CommandStart.h"
#include "cli/TerminalText.h"
#include "core/Clock.h"
#include "core/OrderScheduler.h"

namespace kiboro::cli {

std::string ReceiptLine(const core::Receipt& receipt) {
    std::string result(core::ReceiptResultWord(receipt.result));
    if (!receipt.reason.empty()) result += " (" + receipt.reason + ")";
    std::string sent;
    // An app receipt is judged by addedMs alone. For the others a recorded submission time wins,
    // and the interrupted reason is looked at only when there is none.
    if (receipt.design == core::ReceiptDesign::App) {
        sent = receipt.addedMs ? "added " + core::SignedDecimal(*receipt.addedMs) + " ms" : "not added";
    } else if (receipt.submittedMs) {
        sent = "submitted " + core::SignedDecimal(*receipt.submittedMs) + " ms";
    } else if (receipt.reason == core::OrderScheduler::kInterruptedReason) {
        // Written at the start after the run, knowing nothing of the run itself.
        sent = "submission unknown";
    } else {
        sent = "not submitted";
    }
    const std::string clock =
        receipt.clock ? "clock " + core::SignedDecimal(receipt.clock->offset) + " s" : "clock unknown";
    const std::string orderNumber =
        receipt.orderNumber ? "  order " + EscapeControlCharacters(*receipt.orderNumber) : std::string();
    // The reason is part of result by now, so escaping result covers both.
    return core::FormatLocalTime(receipt.orderTime) + "  " + EscapeControlCharacters(receipt.id) + "  " +
           EscapeControlCharacters(result) + "  " + sent + "  " + clock + orderNumber;
}

int RunReceiptsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view kCommand = "receipts";
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand, .options = {"--json", kSettingsOption}}, args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const core::Result<std::vector<std::filesystem::path>> files =
        core::ListReceiptFiles(core::ReceiptFolder(start->settingsPath));
    if (!files) return ReportFailure(err, kCommand, Failure(files.error().reason));
    const bool json = start->options.Has("--json");
    std::string text = json ? "[" : "";
    bool first = true;
    for (const std::filesystem::path& file : *files) {
        const core::Result<core::Receipt> receipt = core::ReadReceipt(file);
        // One unreadable receipt costs a line on err, not the listing: the others are still
        // printed and the exit code is unaffected.
        if (!receipt) {
            err << "kiboro " << kCommand << ": skipped: " << receipt.error().reason << "\n";
            continue;
        }
        if (json) {
            text += (first ? "\n" : ",\n") + core::ReceiptJson(*receipt);
        } else {
            text += ReceiptLine(*receipt) + "\n";
        }
        // Cleared only once a receipt was added, so a skipped first file leaves no stray comma,
        // and if all are skipped the JSON is still "[]".
        first = false;
    }
    if (json) text += first ? "]\n" : "\n]\n";
    out << text;
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
