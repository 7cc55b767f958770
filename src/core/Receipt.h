#pragma once
// The receipt of one order run: what the clock measurement said, when the order-second wait
// returned and the form went, the pages walked and how the run ended. Each run leaves one small
// JSON file in a folder beside the settings file; the newest kReceiptsKept are kept.
//
// A receipt file is named after the time it was saved, in UTC to the microsecond, and a counter
// that tells apart two saves of the same microsecond: "receipt-20270101T000000.123456Z-000.json",
// its saved page beside it under the same name ending in ".html". The names sort as the runs
// did, and nothing of a page (the item ID, the address) ever goes into a path.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Error.h"

namespace kiboro::core {

struct ReceiptClock {
    std::string server;  // the server the clock was measured against, UTF-8
    double offset = 0;   // seconds the server's clock is ahead of this machine's
    double delay = 0;    // seconds the measurement's round trip took
};

struct ReceiptPage {
    int state = 0;    // the page state, 1..6 (see order::OrderPage)
    std::string url;  // UTF-8
    double ms = 0;    // milliseconds after the order second at which the page was reached
};

// How a run ended: with the order placed, without it, or with the final button pressed and no
// completion recognised (the order may have been placed; it is never pressed again).
enum class ReceiptResult { Success, Failure, Unconfirmed };

// Which pages the run walked: the classic item and checkout forms, or today's script-drawn pages.
enum class ReceiptDesign { Classic, App };

// The named states of a run over app pages, in the order a run reaches them: the names its
// receipt's steps are recorded under.
inline constexpr std::string_view kReceiptStepItemPage = "item page";
inline constexpr std::string_view kReceiptStepBuyBoxReady = "buy box ready";
inline constexpr std::string_view kReceiptStepVariantChosen = "variant chosen";
inline constexpr std::string_view kReceiptStepAdded = "added";
inline constexpr std::string_view kReceiptStepBasket = "basket";
inline constexpr std::string_view kReceiptStepConfirmation = "confirmation";
inline constexpr std::string_view kReceiptStepFinalPressed = "final pressed";
inline constexpr std::string_view kReceiptStepComplete = "complete";
inline constexpr std::string_view kReceiptStepNames[] = {
    kReceiptStepItemPage, kReceiptStepBuyBoxReady,  kReceiptStepVariantChosen, kReceiptStepAdded,
    kReceiptStepBasket,   kReceiptStepConfirmation, kReceiptStepFinalPressed,  kReceiptStepComplete};

struct ReceiptStep {
    std::string step;  // one of kReceiptStepNames
    std::string url;   // UTF-8
    double ms = 0;     // milliseconds after the order second at which the state was reached
};

struct ReceiptRetry {
    double ms = 0;       // milliseconds after the order second at which the run started over
    std::string reason;  // why, UTF-8
};

struct Receipt {
    std::string id;                        // the order's item ID, UTF-8
    std::string url;                       // the item address, UTF-8
    std::int64_t orderTime = 0;            // seconds since 1970
    std::optional<ReceiptClock> clock;     // null when the measurement failed
    bool corrected = false;                // whether the wait used the measured offset
    std::optional<double> waitReturnedMs;  // after the order second, by the clock the wait used;
                                           // null: the wait was never reached
    std::optional<double> submittedMs;     // when the item form went; null: it never did
    std::vector<ReceiptPage> pages;
    int retries = 0;
    ReceiptResult result = ReceiptResult::Failure;
    std::string reason;                    // why it did not succeed ("time limit", "retry limit", "closed",
                                           // "stopped", "no account", ...); empty on success
    std::optional<std::string> savedPage;  // path of the saved HTML, or null

    // Written after the fields above: a receipt saved before they existed reads with these values.
    ReceiptDesign design = ReceiptDesign::Classic;
    std::vector<ReceiptStep> steps;          // app pages only
    std::optional<double> addedMs;           // when the add control was pressed; null: never
    std::optional<double> finalPressedMs;    // when the final button was pressed; null: never
    std::vector<ReceiptRetry> retryReasons;  // each start-over with its reason
    bool personTookOver = false;             // whether a person took the run over in its window
    std::optional<std::string> orderNumber;  // the number the completion page told, UTF-8
};

inline constexpr std::size_t kReceiptsKept = 100;

// A receipt file larger than this is damaged. A run's receipt stays far below it: its lists of
// pages, steps and retry reasons, the parts that grow with the run, hold at most kReceiptPagesKept
// entries each, and each address, reason and the order number at most kReceiptPageUrlBytes bytes.
inline constexpr std::size_t kReceiptMaxBytes = std::size_t{1} << 20;
inline constexpr std::size_t kReceiptPagesKept = 200;
inline constexpr std::size_t kReceiptPageUrlBytes = 1024;

// "success", "failure" or "unconfirmed", as a receipt's "result" says.
std::string_view ReceiptResultWord(ReceiptResult result);

// text (UTF-8) cut to its first kReceiptPageUrlBytes bytes, never inside a character.
std::string BoundedReceiptText(std::string text);

// Appends entry to one of a receipt's lists, which keeps at most kReceiptPagesKept entries: a run
// that never ends its restarts keeps its first entries and, in the last place, its newest.
template <typename Entry>
void AppendBounded(std::vector<Entry>& list, Entry entry) {
    if (list.size() < kReceiptPagesKept) {
        list.push_back(std::move(entry));
    } else {
        list.back() = std::move(entry);
    }
}

// One JSON object, no line end, fields in this order: id, url, orderTime, clock ({server, offset,
// delay} or null), corrected, waitReturnedMs, submittedMs, pages ([{state, url, ms}]), retries,
// result ("success", "failure" or "unconfirmed"), reason, savedPage, design ("classic" or "app"),
// steps ([{step, url, ms}]), addedMs, finalPressedMs, retryReasons ([{ms, reason}]),
// personTookOver, orderNumber (text or null). Milliseconds with 3 decimals, the clock's seconds
// with 6. Texts that are not well-formed UTF-8 have their bad bytes replaced by U+FFFD; a number
// that is not finite is written as null (a clock with one is written as null as a whole).
std::string ReceiptJson(const Receipt& receipt);

// The receipt of a JSON object as ReceiptJson writes it (members it does not know are ignored; an
// entry's ms of null reads as NaN; the members from design on may be missing, as in a receipt
// written before them, and then read as Receipt's defaults), or what is wrong with it.
Result<Receipt> ParseReceipt(std::string_view json);

// The folder "receipts" beside the settings file.
std::filesystem::path ReceiptFolder(const std::filesystem::path& settingsFile);

// Writes the receipt into folder (created readable by its owner only when missing), each file
// readable by its owner only and written as ReplaceFileAtomically writes. When savedHtml is given,
// the page goes into a file beside the receipt first, and its absolute path into savedPage; else
// savedPage is written as given. Then only the newest kReceiptsKept receipts are kept: older ones
// are deleted with their saved pages, as are saved pages older than every kept receipt (left by a
// save that was killed half-way). Returns the receipt file's path, or why it could not be written
// (nothing of it is left then). The name is taken from savedAt; the first overload uses now.
Result<std::filesystem::path> SaveReceipt(const std::filesystem::path& folder, Receipt receipt,
                                          const std::optional<std::string>& savedHtml);
Result<std::filesystem::path> SaveReceipt(const std::filesystem::path& folder, Receipt receipt,
                                          const std::optional<std::string>& savedHtml,
                                          std::chrono::system_clock::time_point savedAt);

// Removes the new files that saves of receipts and pages killed half-way left in folder (each
// written as ReplaceFileAtomically writes). Call it only while no receipt of folder can be being
// saved.
void RemoveLeftoverReceiptFiles(const std::filesystem::path& folder);

// The receipt files in folder, newest first (only regular files named as SaveReceipt names them).
// A missing folder holds none; a path that is no readable folder is an error.
Result<std::vector<std::filesystem::path>> ListReceiptFiles(const std::filesystem::path& folder);

// The receipt in file, or why it cannot be read (a sentence naming the file). A file larger than
// kReceiptMaxBytes is damaged, and only that much of it is ever read.
Result<Receipt> ReadReceipt(const std::filesystem::path& file);

// The newest receipt in folder of the order with this ID and address (UTF-8); damaged files are
// passed over. Nothing when there is none or the folder cannot be read.
std::optional<Receipt> NewestReceiptFor(const std::filesystem::path& folder, std::string_view id,
                                        std::string_view url);

// value with its sign and at most 3 decimals, trailing zeros left off: "+0.4", "-12.035", "+0".
// For showing milliseconds and seconds to people; "?" when the value is not finite.
std::string SignedDecimal(double value);

}  // namespace kiboro::core
