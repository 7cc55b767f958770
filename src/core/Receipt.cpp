/*
 * Turns receipts into JSON and back, and keeps them as files in one folder. Saving picks a free
 * stem made from the time, writes the page before the receipt that names it, and then prunes old
 * files. Because the stems sort as text in time order, listing gives the newest first, and the
 * search for an order's receipt stops at its first match. Writing and parsing share the word
 * tables; naming, listing and cleaning up share the stem pattern. Parsing runs to the end with
 * default values and reports the first problem noted on the way.
 */
#include "core/Receipt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "core/AtomicFile.h"
#include "core/Platform.h"
#include "text/Json.h"
#include "text/JsonReader.h"
#include "text/Utf8.h"

namespace kiboro::core {
namespace {

constexpr std::string_view kReceiptFolderName = "receipts";
constexpr std::string_view kReceiptExtension = ".json";
constexpr std::string_view kPageExtension = ".html";
constexpr std::string_view kSavedExtensions[] = {kReceiptExtension, kPageExtension};
// The stem of every receipt and saved page: 'D' stands for a digit.
constexpr std::string_view kStemPattern = "receipt-DDDDDDDDTDDDDDD.DDDDDDZ-DDD";
// Counters run from 0 to 999 to fit the three digits that end kStemPattern; a fourth digit would
// make a name that IsStem refuses.
constexpr int kCountersPerMicrosecond = 1000;

constexpr int kMillisecondDecimals = 3;
constexpr int kSecondDecimals = 6;

// Ties an enum value to its word in the file. Both directions use the same table, so changing a
// word makes receipts already saved with the old one unreadable.
template <typename Value>
struct Word {
    Value value;
    std::string_view word;
};
constexpr Word<ReceiptResult> kResultWords[] = {{ReceiptResult::Success, "success"},
                                                {ReceiptResult::Failure, "failure"},
                                                {ReceiptResult::Unconfirmed, "unconfirmed"}};
constexpr Word<ReceiptDesign> kDesignWords[] = {{ReceiptDesign::Classic, "classic"},
                                                {ReceiptDesign::App, "app"}};

template <typename Value, std::size_t N>
std::string_view WordOf(const Word<Value> (&words)[N], Value value) {
    // A value without a row gives an empty word, which ValueOf then refuses on reading: a new enum
    // value needs its row in the table.
    const auto it = std::ranges::find(words, value, &Word<Value>::value);
    return it != std::end(words) ? it->word : std::string_view();
}

template <typename Value, std::size_t N>
std::optional<Value> ValueOf(const Word<Value> (&words)[N], std::string_view word) {
    const auto it = std::ranges::find(words, word, &Word<Value>::word);
    if (it == std::end(words)) return std::nullopt;
    return it->value;
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// --- writing ---

// value in fixed notation; "null" when it is not finite, which JSON cannot hold.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "null";
    // The largest double in fixed notation has 309 digits before the point.
    char buffer[400];
    // The longest result is a sign, 309 digits, the point and 6 decimals, 317 characters in all.
    // to_chars adds no terminating zero, so end marks where the text stops.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "null";
    std::string text(buffer, end);
    // A value that rounds to zero is written without the sign a negative one would leave.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string Milliseconds(const std::optional<double>& ms) {
    // An absent value and one that is not finite both become null, and NumberOrNull reads either
    // back as absent.
    return ms ? Fixed(*ms, kMillisecondDecimals) : "null";
}

std::string Text(std::string_view text) { return JsonQuote(ValidUtf8(text)); }

std::string ClockJson(const std::optional<ReceiptClock>& clock) {
    // One unusable figure drops the whole clock, server included, so a clock that is written has
    // both numbers.
    if (!clock || !std::isfinite(clock->offset) || !std::isfinite(clock->delay)) return "null";
    return "{\"server\":" + Text(clock->server) + ",\"offset\":" + Fixed(clock->offset, kSecondDecimals) +
           ",\"delay\":" + Fixed(clock->delay, kSecondDecimals) + "}";
}

// A JSON list of entries, each written as an object by entryJson.
template <typename Entry, typename EntryJson>
std::string ListJson(const std::vector<Entry>& entries, EntryJson entryJson) {
    std::string out = "[";
    for (const Entry& entry : entries) {
        // Only the opening bracket is there before the first entry, so a longer text means that a
        // comma is due.
        if (out.size() > 1) out += ',';
        out += entryJson(entry);
    }
    return out + "]";
}

std::string PageJson(const ReceiptPage& page) {
    return "{\"state\":" + std::to_string(page.state) + ",\"url\":" + Text(page.url) +
           ",\"ms\":" + Fixed(page.ms, kMillisecondDecimals) + "}";
}

std::string StepJson(const ReceiptStep& step) {
    return "{\"step\":" + Text(step.step) + ",\"url\":" + Text(step.url) +
           ",\"ms\":" + Fixed(step.ms, kMillisecondDecimals) + "}";
}

std::string RetryJson(const ReceiptRetry& retry) {
    return "{\"ms\":" + Fixed(retry.ms, kMillisecondDecimals) + ",\"reason\":" + Text(retry.reason) + "}";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// --- reading ---

// Reads the members of one object, noting the first that is missing or of the wrong kind.
class MemberReader {
  public:
    // Object_ and Problem_ are references: the JSON value and the problem must outlive the reader.
    // Readers for nested objects get the same problem, so whichever fails first is the one
    // reported.
    MemberReader(const JsonValue& object, std::string path, std::optional<Error>& problem)
        : Object_(object), Path_(std::move(path)), Problem_(problem) {}

    std::string Text(std::string_view key) {
        const JsonValue* value = Get(key, JsonValue::Kind::String, "text");
        return value ? value->text : std::string();
    }

    std::optional<std::string> TextOrNull(std::string_view key) {
        // IsNull is false for a missing key, so that case goes on to Text and is noted as a
        // problem; only an explicit null means absent.
        if (IsNull(key)) return std::nullopt;
        return Text(key);
    }

    bool Bool(std::string_view key) {
        const JsonValue* value = Get(key, JsonValue::Kind::Bool, "true or false");
        // False also stands for a missing or wrong member; the noted problem is what tells the two
        // apart.
        return value && value->boolean;
    }

    template <typename Int>
    Int Integer(std::string_view key) {
        const JsonValue* value = Get(key, JsonValue::Kind::Number, "a whole number");
        Int result = 0;
        if (!value) return result;
        const std::string& text = value->text;
        // The whole number text must be used up: "12.5" stops at the point and "1e3" at the
        // letter, and both are refused. So is a value that does not fit Int.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error != std::errc() || end != text.data() + text.size()) Fail(key, "a whole number");
        return result;
    }

    // A number; null reads as NaN.
    double Number(std::string_view key) {
        // Fixed writes null for a number that is not finite, so null is accepted here and the
        // receipt can be read again.
        if (IsNull(key)) return std::numeric_limits<double>::quiet_NaN();
        const JsonValue* value = Get(key, JsonValue::Kind::Number, "a number");
        double result = 0;
        if (!value) return result;
        const std::string& text = value->text;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error != std::errc() || end != text.data() + text.size()) Fail(key, "a number");
        return result;
    }

    std::optional<double> NumberOrNull(std::string_view key) {
        // Null means absent here, so it must be caught before Number would turn it into NaN.
        if (IsNull(key)) return std::nullopt;
        return Number(key);
    }

    const JsonValue* Object(std::string_view key) { return Get(key, JsonValue::Kind::Object, "an object"); }
    const JsonValue* Array(std::string_view key) { return Get(key, JsonValue::Kind::Array, "a list"); }
    bool IsNull(std::string_view key) const {
        const JsonValue* value = Object_.Find(key);
        return value && value->kind == JsonValue::Kind::Null;
    }
    bool Has(std::string_view key) const { return Object_.Find(key) != nullptr; }
    std::string PathOf(std::string_view key) const {
        // Gives "id" at the top level, "clock.offset" inside the clock and "pages[2].url" inside a
        // list entry.
        return Path_.empty() ? std::string(key) : Path_ + "." + std::string(key);
    }

  private:
    // A missing member and one of another kind are treated alike: the problem is noted and the
    // caller gets null, for which it puts in a default.
    const JsonValue* Get(std::string_view key, JsonValue::Kind kind, const char* what) {
        const JsonValue* value = Object_.Find(key);
        if (value && value->kind == kind) return value;
        Fail(key, what);
        return nullptr;
    }

    void Fail(std::string_view key, const char* what) {
        if (!Problem_) Problem_ = Error{"The field \"" + PathOf(key) + "\" is missing or not " + what + "."};
    }

    const JsonValue& Object_;
    std::string Path_;
    std::optional<Error>& Problem_;
};

// Reads the list under key, each of its entries an object read by readEntry.
template <typename ReadEntry>
void ReadList(MemberReader& fields, std::string_view key, std::optional<Error>& problem,
              ReadEntry readEntry) {
    const JsonValue* list = fields.Array(key);
    if (!list) return;
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        // The path starts with key alone, so fields has to be the reader of the whole document for
        // the message to name the right place.
        const std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        const JsonValue& item = list->items[i];
        if (item.kind != JsonValue::Kind::Object) {
            if (!problem) problem = Error{"The field \"" + path + "\" is not an object."};
            // An entry that is no object ends the list, while one with a bad member only notes the
            // problem and the loop goes on.
            return;
        }
        MemberReader entry(item, path, problem);
        readEntry(entry);
    }
}

// --- files ---

bool IsStem(std::string_view stem) {
    // Equal lengths let the loop index both texts. Only the shape is checked, not the calendar: a
    // month of 99 passes.
    if (stem.size() != kStemPattern.size()) return false;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const bool matches =
            kStemPattern[i] == 'D' ? (stem[i] >= '0' && stem[i] <= '9') : stem[i] == kStemPattern[i];
        if (!matches) return false;
    }
    return true;
}

std::string Stem(std::chrono::system_clock::time_point time, int counter) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day below is not negative even before 1970.
    // For 5 March 2024, 07:08:09.000123 UTC and counter 4 the stem is
    // receipt-20240305T070809.000123Z-004. The fixed widths and leading zeros are what make text
    // order equal time order.
    const auto micro = floor<microseconds>(time);
    const auto day = floor<days>(micro);
    const year_month_day date(day);
    const hh_mm_ss clock(micro - day);
    char stem[64];
    std::snprintf(stem, sizeof stem, "receipt-%04d%02u%02uT%02d%02d%02d.%06lldZ-%03d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()), counter);
    return stem;
}

bool Taken(const std::filesystem::path& path) {
    std::error_code ec;
    // Looks at a link itself, so a dangling one counts as taken. A status that cannot be read
    // counts as taken too, as only a definite "not found" frees the name.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The stems of the regular files in folder that end in extension and are named as receipts are,
// newest first.
std::vector<std::string> StemsIn(const std::filesystem::path& folder, std::string_view extension,
                                 std::error_code& ec) {
    std::vector<std::string> stems;
    std::filesystem::directory_iterator it(folder, ec);
    // An error from opening or advancing ends the loop and stays in ec. The stems gathered so far
    // are still returned, so callers must look at ec before relying on them.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(extension)) continue;
        const std::string stem = name.substr(0, name.size() - extension.size());
        std::error_code ignored;
        // symlink_status does not follow links, so a link named like a receipt is left out, as is
        // an entry whose status cannot be read.
        if (IsStem(stem) && std::filesystem::is_regular_file(it->symlink_status(ignored)))
            stems.push_back(stem);
    }
    // Descending text order puts the latest time first and, within one microsecond, the highest
    // counter.
    std::sort(stems.begin(), stems.end(), std::greater<>());
    return stems;
}

void RemoveFile(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Deletes the receipts beyond the newest kReceiptsKept and every saved page older than the oldest
// receipt kept. Failures are ignored: the receipt itself has been written.
void Prune(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::vector<std::string> receipts = StemsIn(folder, kReceiptExtension, ec);
    // Without a receipt there is no oldest one to measure pages by, so pages stay. After a failed
    // listing nothing is deleted either, since the list may be incomplete.
    if (ec || receipts.empty()) return;
    const std::vector<std::string> pages = StemsIn(folder, kPageExtension, ec);
    if (ec) return;
    for (std::size_t i = kReceiptsKept; i < receipts.size(); ++i)
        RemoveFile(folder / (receipts[i] + std::string(kReceiptExtension)));
    // The last index that is kept: were kReceiptsKept 3, five receipts would give index 2 and two
    // receipts index 1. kReceiptsKept must be at least 1, or the index would wrap around.
    const std::string& oldestKept = receipts[std::min(receipts.size(), kReceiptsKept) - 1];
    for (const std::string& page : pages)
        if (page < oldestKept) RemoveFile(folder / (page + std::string(kPageExtension)));
}

}  // namespace

std::string_view ReceiptResultWord(ReceiptResult result) { return WordOf(kResultWords, result); }

std::string BoundedReceiptText(std::string text) {
    // In UTF-8 the bytes inside a character have the form 10xxxxxx. If the limit falls on the
    // third byte of a character, end moves back two bytes and the whole character is dropped.
    // text[end] exists because the text is longer than the limit.
    if (text.size() > kReceiptPageUrlBytes) {
        // Cut before a character, never inside one.
        std::size_t end = kReceiptPageUrlBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
    return text;
}

std::string ReceiptJson(const Receipt& receipt) {
    // The names must match those in ParseReceipt. Every member is written, with null for an absent
    // value, because ParseReceipt requires those from id to savedPage to be present.
    return "{\"id\":" + Text(receipt.id) + ",\"url\":" + Text(receipt.url) +
           ",\"orderTime\":" + std::to_string(receipt.orderTime) + ",\"clock\":" + ClockJson(receipt.clock) +
           ",\"corrected\":" + Bool(receipt.corrected) +
           ",\"waitReturnedMs\":" + Milliseconds(receipt.waitReturnedMs) +
           ",\"submittedMs\":" + Milliseconds(receipt.submittedMs) +
           ",\"pages\":" + ListJson(receipt.pages, PageJson) +
           ",\"retries\":" + std::to_string(receipt.retries) +
           ",\"result\":" + Text(ReceiptResultWord(receipt.result)) + ",\"reason\":" + Text(receipt.reason) +
           ",\"savedPage\":" + (receipt.savedPage ? Text(*receipt.savedPage) : "null") +
           ",\"design\":" + Text(WordOf(kDesignWords, receipt.design)) +
           ",\"steps\":" + ListJson(receipt.steps, StepJson) +
           ",\"addedMs\":" + Milliseconds(receipt.addedMs) +
           ",\"finalPressedMs\":" + Milliseconds(receipt.finalPressedMs) +
           ",\"retryReasons\":" + ListJson(receipt.retryReasons, RetryJson) +
           ",\"personTookOver\":" + Bool(receipt.personTookOver) +
           ",\"orderNumber\":" + (receipt.orderNumber ? Text(*receipt.orderNumber) : "null") + "}";
}

Result<Receipt> ParseReceipt(std::string_view json) {
    const std::optional<JsonValue> document = ParseJson(json);
    if (!document) return Error{"Not well-formed JSON."};
    if (document->kind != JsonValue::Kind::Object) return Error{"Not a JSON object."};

    // Reading does not stop at a problem: the readers return defaults, and the check at the end
    // decides whether the receipt is handed out.
    std::optional<Error> problem;
    MemberReader fields(*document, "", problem);
    Receipt receipt;
    receipt.id = fields.Text("id");
    receipt.url = fields.Text("url");
    receipt.orderTime = fields.Integer<std::int64_t>("orderTime");
    // A null clock leaves receipt.clock empty, whereas a missing one reaches Object and is noted
    // as a problem.
    if (!fields.IsNull("clock")) {
        if (const JsonValue* clock = fields.Object("clock")) {
            MemberReader clockFields(*clock, "clock", problem);
            // Braces evaluate their entries from left to right, so the first problem reported
            // follows the order of the members.
            receipt.clock = ReceiptClock{clockFields.Text("server"), clockFields.Number("offset"),
                                         clockFields.Number("delay")};
        }
    }
    receipt.corrected = fields.Bool("corrected");
    receipt.waitReturnedMs = fields.NumberOrNull("waitReturnedMs");
    receipt.submittedMs = fields.NumberOrNull("submittedMs");
    ReadList(fields, "pages", problem, [&](MemberReader& page) {
        receipt.pages.push_back(ReceiptPage{page.Integer<int>("state"), page.Text("url"), page.Number("ms")});
    });
    receipt.retries = fields.Integer<int>("retries");
    const std::optional<ReceiptResult> result = ValueOf(kResultWords, fields.Text("result"));
    // A missing result has already been noted by Text; this message is for a word that is text but
    // not in the table, and does not replace an earlier problem.
    if (!problem && !result)
        problem = Error{"The field \"result\" is not \"success\", \"failure\" or \"unconfirmed\"."};
    // The substitute only keeps the parse going: without a known word problem is set, and the
    // receipt is not returned.
    receipt.result = result.value_or(ReceiptResult::Failure);
    receipt.reason = fields.Text("reason");
    receipt.savedPage = fields.TextOrNull("savedPage");

    // A receipt saved before these members existed lacks them.
    if (fields.Has("design")) {
        const std::optional<ReceiptDesign> design = ValueOf(kDesignWords, fields.Text("design"));
        if (!problem && !design) problem = Error{"The field \"design\" is neither \"classic\" nor \"app\"."};
        receipt.design = design.value_or(ReceiptDesign::Classic);
    }
    if (fields.Has("steps")) {
        ReadList(fields, "steps", problem, [&](MemberReader& step) {
            receipt.steps.push_back(ReceiptStep{step.Text("step"), step.Text("url"), step.Number("ms")});
        });
    }
    // Once the member exists it must be a number or null; only its absence is excused.
    if (fields.Has("addedMs")) receipt.addedMs = fields.NumberOrNull("addedMs");
    if (fields.Has("finalPressedMs")) receipt.finalPressedMs = fields.NumberOrNull("finalPressedMs");
    if (fields.Has("retryReasons")) {
        ReadList(fields, "retryReasons", problem, [&](MemberReader& retry) {
            receipt.retryReasons.push_back(ReceiptRetry{retry.Number("ms"), retry.Text("reason")});
        });
    }
    if (fields.Has("personTookOver")) receipt.personTookOver = fields.Bool("personTookOver");
    if (fields.Has("orderNumber")) receipt.orderNumber = fields.TextOrNull("orderNumber");
    if (problem) return *problem;
    return receipt;
}

std::filesystem::path ReceiptFolder(const std::filesystem::path& settingsFile) {
    // For config/settings.ini this is config/receipts; a bare file name gives the relative folder
    // receipts.
    return settingsFile.parent_path() / kReceiptFolderName;
}

Result<std::filesystem::path> SaveReceipt(const std::filesystem::path& folder, Receipt receipt,
                                          const std::optional<std::string>& savedHtml) {
    return SaveReceipt(folder, std::move(receipt), savedHtml, std::chrono::system_clock::now());
}

Result<std::filesystem::path> SaveReceipt(const std::filesystem::path& folder, Receipt receipt,
                                          const std::optional<std::string>& savedHtml,
                                          std::chrono::system_clock::time_point savedAt) {
    if (auto error = platform::CreateFolderForOwner(folder)) return *error;
    std::string stem;
    // Takes the first counter for which neither a receipt nor a page exists, as both files will
    // share the stem. If only the page ending in -000 is there, the new stem still ends in -001.
    for (int counter = 0; counter < kCountersPerMicrosecond && stem.empty(); ++counter) {
        std::string candidate = Stem(savedAt, counter);
        if (!Taken(folder / (candidate + std::string(kReceiptExtension))) &&
            !Taken(folder / (candidate + std::string(kPageExtension))))
            stem = std::move(candidate);
    }
    if (stem.empty())
        return Error{"Cannot name a new receipt in " + Quoted(folder) + ": every name is taken."};

    std::optional<std::filesystem::path> page;
    // The page goes first, so that a receipt on disk does not name a page that could not be
    // written. Without savedHtml, receipt.savedPage stays as the caller set it.
    if (savedHtml) {
        page = folder / (stem + std::string(kPageExtension));
        if (auto error = ReplaceFileAtomically(*page, *savedHtml)) return *error;
        std::error_code ec;
        // An absolute path still leads to the page when the receipt is read from another working
        // folder. If it cannot be worked out, the path as given is used.
        const std::filesystem::path absolute = std::filesystem::absolute(*page, ec);
        receipt.savedPage = (ec ? *page : absolute).string();
    }
    const std::filesystem::path file = folder / (stem + std::string(kReceiptExtension));
    if (auto error = ReplaceFileAtomically(file, ReceiptJson(receipt) + "\n")) {
        // Without its receipt nothing would refer to the page, so it is taken back.
        if (page) RemoveFile(*page);
        return *error;
    }
    // Runs only after the new receipt is in place, so a failed save does not cost an older one.
    Prune(folder);
    return file;
}

void RemoveLeftoverReceiptFiles(const std::filesystem::path& folder) {
    RemoveLeftoverNewFilesIn(folder, [](std::string_view name) {
        return std::ranges::any_of(kSavedExtensions, [name](std::string_view extension) {
            // Accepts a full receipt or page name only: a valid stem followed by one of the two
            // extensions.
            return name.ends_with(extension) && IsStem(name.substr(0, name.size() - extension.size()));
        });
    });
}

Result<std::vector<std::filesystem::path>> ListReceiptFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    // No folder yet means no receipts, not an error. This comes before the checks of ec, which may
    // be set for a missing folder as well.
    if (status.type() == std::filesystem::file_type::not_found) return std::vector<std::filesystem::path>();
    if (!ec && status.type() != std::filesystem::file_type::directory)
        return Error{"Cannot read the receipts in " + Quoted(folder) + ": it is not a folder."};
    std::vector<std::filesystem::path> files;
    if (!ec) {
        // StemsIn may set ec halfway; the files gathered from its partial list are then dropped
        // for the error below, which also covers a failed status.
        for (const std::string& stem : StemsIn(folder, kReceiptExtension, ec))
            files.push_back(folder / (stem + std::string(kReceiptExtension)));
    }
    if (ec) return Error{"Cannot read the receipts in " + Quoted(folder) + ": " + ec.message() + "."};
    return files;
}

Result<Receipt> ReadReceipt(const std::filesystem::path& file) {
    const FileContents contents = ReadFileIfExists(file, kReceiptMaxBytes);
    if (contents.error) return *contents.error;
    // The file may have been pruned between listing and reading, so its absence gets a message of
    // its own.
    if (!contents.exists) return Error{"Cannot read " + Quoted(file) + ": it no longer exists."};
    if (contents.tooLarge) {
        return Error{"The receipt " + Quoted(file) + " is damaged: it is larger than " +
                     std::to_string(kReceiptMaxBytes) + " bytes, which no receipt is."};
    }
    Result<Receipt> receipt = ParseReceipt(contents.bytes);
    // Puts the file's name before the parser's reason, which speaks only of the JSON.
    if (!receipt) return Error{"The receipt " + Quoted(file) + " is damaged: " + receipt.error().reason};
    return receipt;
}

std::optional<Receipt> NewestReceiptFor(const std::filesystem::path& folder, std::string_view id,
                                        std::string_view url) {
    const Result<std::vector<std::filesystem::path>> files = ListReceiptFiles(folder);
    if (!files) return std::nullopt;
    // Files come newest first, so the first match is the newest readable one. Damaged receipts are
    // skipped, which can bring up an older receipt for the same order, and a folder that cannot be
    // listed gives the same answer as no match.
    for (const std::filesystem::path& file : *files) {
        Result<Receipt> receipt = ReadReceipt(file);
        if (receipt && receipt->id == id && receipt->url == url) return std::move(receipt).value();
    }
    return std::nullopt;
}

std::string SignedDecimal(double value) {
    if (!std::isfinite(value)) return "?";
    std::string text = Fixed(value, kMillisecondDecimals);
    // The three decimals keep a point in the text, so zeros before it survive: 100 goes from
    // "100.000" to "100." to "+100", and 12.5 becomes "+12.5". A value such as -0.0004 has already
    // lost its sign in Fixed and gives "+0".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text.front() == '-' ? text : "+" + text;
}

}  // namespace kiboro::core
