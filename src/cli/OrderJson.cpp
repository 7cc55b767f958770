#include "cli/OrderJson.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "text/Cp932.h"
#include "text/Json.h"

namespace kiboro::cli {

using core::OrderItem;

namespace {

std::string Quoted(std::string_view cp932) { return JsonQuote(Cp932ToUtf8(cp932)); }

std::string ChoicesJson(const core::ItemOption& option) {
    std::string out = "[";
    for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k) {
        if (k > 0) out += ',';
        const std::string text = k < option.ChoiceTexts.size() ? option.ChoiceTexts[k] : std::string();
        out += "{\"value\":" + Quoted(option.ChoiceValues[k]) + ",\"text\":" + Quoted(text) + "}";
    }
    return out + "]";
}

std::string TextsJson(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t k = 0; k < texts.size(); ++k) out += (k > 0 ? "," : "") + Quoted(texts[k]);
    return out + "]";
}

bool IsVariant(const core::ItemOption& option) { return option.Type == core::kVariantOptionType; }

// What a page of today's kind tells besides: its variant selectors and the combinations offered.
std::string AppPageJson(const OrderItem& item) {
    std::string out = ",\"itemNumber\":" + Quoted(item.ItemNumber) + ",\"variants\":[";
    bool first = true;
    for (const core::ItemOption& option : item.UsedOptions()) {
        if (!IsVariant(option)) continue;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"label\":" + Quoted(option.Name) + ",\"values\":" + TextsJson(option.ChoiceTexts) + "}";
    }
    out += "],\"skus\":[";
    for (std::size_t k = 0; k < item.Skus.size(); ++k) {
        const core::ItemSku& sku = item.Skus[k];
        out += (k > 0 ? ",{" : "{") + std::string("\"variantId\":") + Quoted(sku.VariantId) +
               ",\"values\":" + TextsJson(sku.Values) + ",\"soldOut\":" + (sku.SoldOut ? "true" : "false") +
               "}";
    }
    return out + "]";
}

// Both forms share the fields of the item and their order; a scheduled order (slot given) adds what
// the settings file keeps of it (its variant choice among the options), an item read from a page its
// time-sale start, the choices of its option groups, the page's design and, for today's pages, the
// variants apart from the option groups.
std::string RecordJson(const OrderItem& item, std::optional<int> slot) {
    const bool scheduled = slot.has_value();
    std::string out = "{";
    if (scheduled) out += "\"slot\":" + std::to_string(*slot) + ",";
    out += "\"id\":" + Quoted(item.ID);
    if (scheduled) out += ",\"url\":" + Quoted(item.URL);
    out += ",\"name\":" + Quoted(item.Name);
    out += ",\"shopUrl\":" + Quoted(item.ShopURL);
    out += ",\"shopName\":" + Quoted(item.ShopName);
    out += ",\"price\":" + Quoted(item.Price);
    if (!scheduled) out += ",\"saleStart\":" + std::to_string(item.SaleStart);
    out += ",\"orderTime\":" + std::to_string(item.OrderTime);
    if (scheduled) {
        out += ",\"orderTimeLocal\":" + JsonQuote(core::FormatLocalTime(item.OrderTime));
        out += ",\"orderCnt\":" + std::to_string(item.OrderCnt);
        out += ",\"status\":" + Quoted(item.Status);
    }
    out += ",\"options\":[";
    bool first = true;
    for (const core::ItemOption& option : item.UsedOptions()) {
        if (!scheduled && IsVariant(option)) continue;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"type\":" + Quoted(option.Type) + ",\"name\":" + Quoted(option.Name);
        out += scheduled ? ",\"value\":" + Quoted(option.Value) : ",\"choices\":" + ChoicesJson(option);
        out += "}";
    }
    out += "]";
    if (!scheduled) {
        const bool app = item.Design == core::PageDesign::App;
        out += std::string(",\"design\":") + (app ? "\"app\"" : "\"classic\"");
        if (app) out += AppPageJson(item);
    }
    return out + "}";
}

}  // namespace

std::string ScheduledOrderJson(int slot, const OrderItem& order) { return RecordJson(order, slot); }

std::string ReadItemJson(const OrderItem& item) { return RecordJson(item, std::nullopt); }

std::string FindingsJson(int slot, const OrderItem& order, const OrderFindings& findings) {
    const auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
    std::string out = "{\"slot\":" + std::to_string(slot) + ",\"id\":" + Quoted(order.ID);
    out += ",\"design\":" + JsonQuote(DesignWord(findings.Design));
    out += ",\"found\":" + boolean(findings.Found) + ",\"choices\":[";
    for (std::size_t k = 0; k < findings.Choices.size(); ++k) {
        const ChoiceFinding& choice = findings.Choices[k];
        out += (k > 0 ? ",{\"label\":" : "{\"label\":") + Quoted(choice.Label) +
               ",\"value\":" + Quoted(choice.Value) + ",\"offered\":" + boolean(choice.Offered) +
               ",\"soldOut\":" + boolean(choice.SoldOut) + "}";
    }
    out +=
        "],\"sale\":" + JsonQuote(SaleWord(findings.Sale)) + ",\"saleWords\":" + Quoted(findings.SaleWords);
    out += ",\"signedIn\":" + (findings.SignedIn ? boolean(*findings.SignedIn) : std::string("null"));
    out += ",\"problems\":[";
    for (std::size_t k = 0; k < findings.Problems.size(); ++k)
        out += (k > 0 ? "," : "") + Quoted(findings.Problems[k]);
    return out + "]}";
}

}  // namespace kiboro::cli
