#include "cli/AddCommand.h"

#include <QApplication>
#include <charconv>

#include "browser/webengine/PrepareWebEngine.h"
#include "cli/CommandStart.h"
#include "cli/OffscreenPlatform.h"
#include "cli/TerminalText.h"
#include "core/Clock.h"
#include "item/ItemPageRead.h"
#include "item/ItemUrl.h"
#include "item/LocalTime.h"
#include "item/OrderChoices.h"
#include "item/OrderEntryCheck.h"
#include "text/Cp932.h"

namespace kiboro::cli {

using core::Error;
using core::Result;

namespace {

constexpr std::string_view kAt = "--at";
constexpr std::string_view kQuantity = "--quantity";
constexpr std::string_view kChoose = "--choose";
constexpr std::string_view kItem = "--item";

// A whole number as given, without sign or anything after it.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '-')
        return std::nullopt;
    return value;
}

// The one value of an option given at most once; std::nullopt when it was not given.
Result<std::optional<std::string>> SingleValue(const Options& options, std::string_view name) {
    const std::vector<std::string> values = options.ValuesOf(name);
    if (values.size() > 1) return Error{"The option " + std::string(name) + " is given more than once."};
    if (values.empty()) return std::optional<std::string>();
    return std::optional<std::string>(values.front());
}

struct AddRequest {
    std::string url;  // CP932, normalised
    std::int64_t orderTime = 0;
    std::int32_t quantity = 1;
    std::size_t item = 1;
    std::vector<OrderChoice> choices;
};

// options hold the item address: the start requires it.
Result<AddRequest> ReadRequest(const Options& options, const core::Endpoints& endpoints) {
    AddRequest request;
    // The terminal speaks UTF-8; the reader and the rules work on CP932.
    request.url = NormalizeItemUrl(Utf8ToCp932(options.positional.front()), endpoints);

    const Result<std::optional<std::string>> at = SingleValue(options, kAt);
    if (!at) return at.error();
    if (!*at) return Error{"The order time is missing: give --at \"YYYY/MM/DD HH:MM:SS\"."};
    const std::optional<std::int64_t> time = ParseLocalTime(**at);
    if (!time) return Error{"The order time \"" + **at + "\" is no time of the form YYYY/MM/DD HH:MM:SS."};
    request.orderTime = *time;

    const Result<std::optional<std::string>> quantity = SingleValue(options, kQuantity);
    if (!quantity) return quantity.error();
    if (*quantity) {
        // Any number is taken here: the entry rules say which quantities an order may have.
        const std::optional<int> n = WholeNumber(**quantity);
        if (!n) return Error{"The quantity \"" + **quantity + "\" is no whole number."};
        request.quantity = *n;
    }

    const Result<std::optional<std::string>> item = SingleValue(options, kItem);
    if (!item) return item.error();
    if (*item) {
        const std::optional<int> n = WholeNumber(**item);
        if (!n || *n < 1) return Error{"The item number \"" + **item + "\" is no number from 1."};
        request.item = static_cast<std::size_t>(*n);
    }

    for (const std::string& choice : options.ValuesOf(kChoose)) {
        const std::size_t equals = choice.find('=');
        if (equals == std::string::npos || equals == 0)
            return Error{"The choice \"" + choice + "\" is not of the form LABEL=VALUE."};
        // As given: a value of today's pages is matched against their labels whole.
        request.choices.push_back({choice.substr(0, equals), choice.substr(equals + 1)});
    }
    return request;
}

// One sentence of the page or the rules, for the terminal.
std::string Shown(std::string_view cp932) { return EscapeControlCharacters(Cp932ToUtf8(cp932)); }

}  // namespace

int RunAddCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
    constexpr std::string_view kCommand = "add";
    std::optional<AddRequest> request;
    const Result<CommandStart, CommandFailure> start = StartCommand(
        {.command = kCommand,
         .options = {kSettingsOption, kEndpointsOption, "--at=", "--quantity=", "--choose=", "--item="},
         .argument = kItemAddress,
         .endpointsFile = EndpointsFile::WrongArgument,
         .check = [&request](const Options& options,
                             const core::Endpoints& endpoints) -> std::optional<CommandFailure> {
             Result<AddRequest> read = ReadRequest(options, endpoints);
             if (!read) return WrongArguments(read.error().reason);
             request = *std::move(read);
             return std::nullopt;
         },
         // Held until the order is stored: a running kiboro keeps its own copy of the orders and
         // would write it over this one.
         .lock = LockUse::Held,
         .settings = true},
        args);
    if (!start) return ReportFailure(err, kCommand, start.error());
    const std::filesystem::path& path = start->settingsPath;
    core::AppSettings& settings = *start->settings;
    core::OrderTable& table = *start->table;
    if (table.UsedCount() >= core::OrderTable::kCapacity) {
        return ReportFailure(
            err, kCommand,
            Failure("The settings file already holds " + std::to_string(core::OrderTable::kCapacity) +
                    " orders, as many as it can; delete one first."));
    }

    UseOffscreenWithoutDisplay();
    QuietEngine();
    // No window: as root the engine may run without its sandbox, as the headless runner does.
    browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);
    const ItemPageRead page = ReadItemPage(request->url, start->endpoints);
    if (!page) return ReportFailure(err, kCommand, Failure(DescribeReadFailure(page.error())));
    if (request->item > page->size()) {
        return ReportFailure(err, kCommand,
                             Failure("The page offers " + std::to_string(page->size()) +
                                     (page->size() == 1 ? " item" : " items") + ", so there is no item " +
                                     std::to_string(request->item) + "."));
    }

    // As the add dialog's OK composes it: the item as read, with the time, address and quantity given.
    core::OrderItem order;
    core::ClearRecord(order);
    const core::OrderItem& read = (*page)[request->item - 1];
    core::MergeInto(read, order);
    order.OrderTime = request->orderTime;
    order.URL = request->url;
    order.OrderCnt = request->quantity;
    order.Status.clear();
    if (const std::optional<ChoiceRefusal> refusal = ApplyChoices(order, request->choices))
        return ReportFailure(err, kCommand,
                             Failure(EscapeControlCharacters(DescribeChoiceRefusal(*refusal))));
    // Then the add dialog's OK: its rules in its order, told by its sentences.
    std::optional<OrderEntryRefusal> refusal =
        CheckOrderEntry(table, -1, order.OrderTime, order.OrderCnt, core::SystemClock().Now());
    if (!refusal) refusal = CheckItemChoices(read, order);
    if (refusal)
        return ReportFailure(err, kCommand, Failure(Shown(DescribeOrderEntryRefusal(*refusal, read, order))));

    table.AddItem(order);
    const int slot = table.UsedCount() - 1;
    const core::FixedLayout layout(settings);
    if (const core::MaybeError error =
            core::StoreSettings(path, core::StoreMode::FullRewrite, settings, table, layout)) {
        return ReportFailure(err, kCommand, Failure("The order was not stored: " + error->reason));
    }
    out << "added slot " << slot << ": " << Shown(order.ID) << " " << core::FormatLocalTime(order.OrderTime)
        << "\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
