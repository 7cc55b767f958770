#include "cli/OrderJson.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "item/OrderChoices.h"
#include "text/Cp932.h"
#include "text/Json.h"
#include "text/Utf8.h"

namespace kiboro::cli {

using core::OrderItem;

namespace {

std::string Quoted(std::string_view cp932) { return JsonQuote(Cp932ToUtf8(cp932)); }
// A text kept as the page's data writes it; mended where a settings file's bytes are no UTF-8.
std::string QuotedUtf8(std::string_view utf8) { return JsonQuote(ValidUtf8(utf8)); }

std::string ChoicesJson(const core::ItemOption& option) {
    std::string out = "[";
    for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k) {
        if (k > 0) out += ',';
        const std::string text = k < option.ChoiceTexts.size() ? option.ChoiceTexts[k] : std::string();
        out += "{\"value\":" + Quoted(option.ChoiceValues[k]) + ",\"text\":" + Quoted(text) + "}";
    }
    return out + "]";
}

std::string TextsJson(const std::vector<std::string>& utf8) {
    std::string out = "[";
    for (std::size_t k = 0; k < utf8.size(); ++k) out += (k > 0 ? "," : "") + QuotedUtf8(utf8[k]);
    return out + "]";
}

// An option's choices as the page shows them, whole where its data writes them so.
std::string ChoiceTextsJson(const core::ItemOption& option) {
    std::vector<std::string> texts;
    texts.reserve(option.ChoiceValues.size());
    for (std::size_t c = 0; c < option.ChoiceValues.size(); ++c) texts.push_back(ChoiceTextUtf8(option, c));
    return TextsJson(texts);
}

// A combination's values, whole where the page's data wrote them.
std::string SkuValuesJson(const core::ItemSku& sku) {
    if (sku.ValuesUtf8.size() == sku.Values.size()) return TextsJson(sku.ValuesUtf8);
    std::vector<std::string> texts;
    texts.reserve(sku.Values.size());
    for (const std::string& value : sku.Values) texts.push_back(Cp932ToUtf8(value));
    return TextsJson(texts);
}

bool IsVariant(const core::ItemOption& option) { return option.Type == core::kVariantOptionType; }
bool IsItemOption(const core::ItemOption& option) { return option.Type == core::kItemOptionType; }
std::string Boolean(bool value) { return value ? "true" : "false"; }

// What a page of today's kind tells besides: its variant selectors, the combinations offered and
// its item options.
std::string AppPageJson(const OrderItem& item) {
    std::string out = ",\"itemNumber\":" + Quoted(item.ItemNumber) + ",\"variants\":[";
    bool first = true;
    for (const core::ItemOption& option : item.UsedOptions()) {
        if (!IsVariant(option)) continue;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"label\":" + Quoted(option.Name) + ",\"values\":" + ChoiceTextsJson(option) + "}";
    }
    out += "],\"skus\":[";
    for (std::size_t k = 0; k < item.Skus.size(); ++k) {
        const core::ItemSku& sku = item.Skus[k];
        out += (k > 0 ? ",{" : "{") + std::string("\"variantId\":") + QuotedUtf8(sku.VariantId) +
               ",\"values\":" + SkuValuesJson(sku) + ",\"soldOut\":" + Boolean(sku.SoldOut) + "}";
    }
    out += "],\"itemOptions\":[";
    first = true;
    for (const core::ItemOption& option : item.UsedOptions()) {
        if (!IsItemOption(option)) continue;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"label\":" + Quoted(option.Name) + ",\"required\":" + Boolean(option.Required) +
               ",\"freeText\":" + Boolean(option.FreeText) + ",\"values\":" + ChoiceTextsJson(option) + "}";
    }
    return out + "]";
}

// Both forms share the fields of the item and their order; a scheduled order (slot given) adds what
// the settings file keeps of it (its variant choice and item options among the options, and the
// combination's id where it has one), an item read from a page its time-sale start, the choices of
// its option groups, the page's design and, for today's pages, the variants and item options apart
// from the option groups.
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
        if (!scheduled && (IsVariant(option) || IsItemOption(option))) continue;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"type\":" + Quoted(option.Type) + ",\"name\":" + Quoted(option.Name);
        out += scheduled ? ",\"value\":" + Quoted(option.Value) : ",\"choices\":" + ChoicesJson(option);
        out += "}";
    }
    out += "]";
    if (scheduled && !item.VariantId.empty()) out += ",\"variantId\":" + QuotedUtf8(item.VariantId);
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
    std::string out = "{\"slot\":" + std::to_string(slot) + ",\"id\":" + Quoted(order.ID);
    out += ",\"design\":" + JsonQuote(DesignWord(findings.Design));
    out += ",\"found\":" + Boolean(findings.Found) + ",\"choices\":[";
    for (std::size_t k = 0; k < findings.Choices.size(); ++k) {
        const ChoiceFinding& choice = findings.Choices[k];
        out += (k > 0 ? ",{\"label\":" : "{\"label\":") + Quoted(choice.Label) +
               ",\"value\":" + Quoted(choice.Value) + ",\"offered\":" + Boolean(choice.Offered) +
               ",\"soldOut\":" + Boolean(choice.SoldOut) + "}";
    }
    out +=
        "],\"sale\":" + JsonQuote(SaleWord(findings.Sale)) + ",\"saleWords\":" + Quoted(findings.SaleWords);
    out += ",\"signedIn\":" + (findings.SignedIn ? Boolean(*findings.SignedIn) : std::string("null"));
    out += ",\"problems\":[";
    for (std::size_t k = 0; k < findings.Problems.size(); ++k)
        out += (k > 0 ? "," : "") + Quoted(findings.Problems[k]);
    return out + "]}";
}

}  // namespace kiboro::cli
