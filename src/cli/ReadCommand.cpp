/*
 * Loads one item page in the hidden browser and prints what was read, as text or JSON.
 * RunReadCommand checks the arguments, turns the address into normalized CP932, prepares the
 * platform and the engine, and only then creates the QApplication that ReadItemPage runs under.
 * The items go to one of two formatters: the text form is laid out here, while the JSON form takes
 * each item from ReadItemJson. Texts held as CP932 are converted to UTF-8 only when printed.
 */
#include "cli/ReadCommand.h"

#include <QApplication>
#include <chrono>

#include "browser/webengine/PrepareWebEngine.h"
#include "cli/CommandStart.h"
#include "cli/OffscreenPlatform.h"
#include "cli/OrderJson.h"
#include "cli/TerminalText.h"
#include "core/Clock.h"
#include "item/ItemPageRead.h"
#include "item/ItemUrl.h"
#include "item/OrderChoices.h"
#include "text/Cp932.h"
#include "text/Json.h"

namespace kiboro::cli {
namespace {

// A text of the page for the terminal: names come from the page and may carry terminal controls.
std::string Shown(std::string_view cp932) { return EscapeControlCharacters(Cp932ToUtf8(cp932)); }

// " A, B, C": the choices of a variant or an item option, whole where the page's data writes them so.
std::string ChoicesText(const core::ItemOption& option) {
    std::string out;
    for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k)
        out += (k == 0 ? " " : ", ") + EscapeControlCharacters(ChoiceTextUtf8(option, k));
    return out;
}

std::string ItemsAsText(const std::string& url, const std::vector<core::OrderItem>& items) {
    std::string out = "url: " + Shown(url) + "\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const core::OrderItem& item = items[i];
        out += "\nitem " + std::to_string(i + 1) + "\n";
        out += "  id:         " + Shown(item.ID) + "\n";
        out += "  name:       " + Shown(item.Name) + "\n";
        out += "  shop:       " + Shown(item.ShopName) + "\n";
        out += "  shop url:   " + Shown(item.ShopURL) + "\n";
        out += "  price:      " + Shown(item.Price) + "\n";
        // A sale start of 0 stands for none, so the line is left out.
        if (item.SaleStart != 0) out += "  sale start: " + core::FormatLocalTime(item.SaleStart) + "\n";
        if (item.Design == core::PageDesign::App) {
            out += "  design:     app (item number " + Shown(item.ItemNumber) + ")\n";
            // Unknown prints no line, so that a missing answer is not taken for "no".
            if (item.Buyable != core::ItemBuyable::Unknown)
                out += std::string("  buyable:    ") +
                       (item.Buyable == core::ItemBuyable::Yes ? "yes" : "no") + "\n";
            if (!item.SaleNotice.empty()) out += "  notice:     " + Shown(item.SaleNotice) + "\n";
        }
        // The options are walked three times, filtered by type, so that variants come first, then
        // the combinations, then the item options and last the rest. Each option passes exactly
        // one of the three filters.
        for (const core::ItemOption& option : item.UsedOptions()) {
            if (option.Type != core::kVariantOptionType) continue;
            out += "  variant:    " + Shown(option.Name) + ":" + ChoicesText(option) + "\n";
        }
        for (const core::ItemSku& sku : item.Skus) {
            out += "  sku:        " + EscapeControlCharacters(sku.VariantId);
            // The UTF-8 values are used only when there is one for each CP932 value; with fewer,
            // indexing them by k would run past the end.
            const bool whole = sku.ValuesUtf8.size() == sku.Values.size();
            for (std::size_t k = 0; k < sku.Values.size(); ++k)
                out += (k == 0 ? ": " : " / ") +
                       (whole ? EscapeControlCharacters(sku.ValuesUtf8[k]) : Shown(sku.Values[k]));
            out += sku.SoldOut ? " (sold out)\n" : "\n";
        }
        for (const core::ItemOption& option : item.UsedOptions()) {
            if (option.Type != core::kItemOptionType) continue;
            // An option both required and free text gets " (required, free text)"; one that is
            // neither gets no remark.
            const char* kind = option.FreeText ? (option.Required ? " (required, free text)" : " (free text)")
                                               : (option.Required ? " (required)" : "");
            // Without choices the colon is dropped too, so the line ends after the name and its
            // remark.
            out += "  item option: " + Shown(option.Name) + kind +
                   (option.ChoiceValues.empty() ? "" : ":" + ChoicesText(option)) + "\n";
        }
        for (const core::ItemOption& option : item.UsedOptions()) {
            if (option.Type == core::kVariantOptionType || option.Type == core::kItemOptionType) continue;
            out += "  option:     " + Shown(option.Name) + " (" + Shown(option.Type) + "):";
            for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k) {
                // Falls back to the value where there are fewer texts than values: with three
                // values and two texts, the third choice is shown by its value. The JSON form
                // writes an empty text there instead.
                const std::string& text =
                    k < option.ChoiceTexts.size() ? option.ChoiceTexts[k] : option.ChoiceValues[k];
                out += (k == 0 ? " " : ", ") + Shown(text);
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace

std::string ItemsAsJson(const std::string& url, const std::vector<core::OrderItem>& items) {
    std::string out = "{\"url\":" + JsonQuote(Cp932ToUtf8(url)) + ",\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + ReadItemJson(items[i]);
    out += "]}\n";
    return out;
}

int RunReadCommand(int& argc, char** argv, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
    constexpr std::string_view kCommand = "read";
    const core::Result<CommandStart, CommandFailure> start =
        StartCommand({.command = kCommand,
                      .options = {"--json", kEndpointsOption},
                      .argument = kItemAddress,
                      .endpointsFile = EndpointsFile::WrongArgument},
                     args);
    // Wrong arguments end here, before Qt or the engine is started.
    if (!start) return ReportFailure(err, kCommand, start.error());
    const core::Endpoints& endpoints = start->endpoints;
    // The terminal speaks UTF-8; the rules and the reader work on CP932.
    const std::string url = NormalizeItemUrl(Utf8ToCp932(start->options.positional.front()), endpoints);

    UseOffscreenWithoutDisplay();
    QuietEngine();
    // No window: as root the engine may run without its sandbox, as the headless runner does.
    browser::PrepareWebEngine(/*headless=*/true);
    // QApplication keeps a reference to argc, so the caller's own variable is passed through; a
    // local copy would have to outlive app.
    QApplication app(argc, argv);
    // The address is read, and later printed, in its normalized form, which may differ from what
    // was typed.
    const ItemPageRead read = ReadItemPage(url, endpoints);

    if (!read) return ReportFailure(err, kCommand, Failure(DescribeReadFailure(read.error())));
    out << (start->options.Has("--json") ? ItemsAsJson(url, *read) : ItemsAsText(url, *read));
    // A failed write may show in the stream state only after the flush; it then turns the exit
    // code to 1.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kiboro::cli
