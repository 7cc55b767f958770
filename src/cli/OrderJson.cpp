#include "cli/OrderJson.h"

#include <optional>
#include <utility>

#include "core/Clock.h"
#include "text/Cp932.h"
#include "text/Json.h"

namespace kiboro::cli {
namespace {

std::string Quoted(std::string_view cp932) { return JsonQuote(Cp932ToUtf8(cp932)); }

std::string ChoicesJson(const ItemOption& option) {
    std::string out = "[";
    for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k) {
        if (k > 0) out += ',';
        const std::string text = k < option.ChoiceTexts.size() ? option.ChoiceTexts[k] : std::string();
        out += "{\"value\":" + Quoted(option.ChoiceValues[k]) + ",\"text\":" + Quoted(text) + "}";
    }
    return out + "]";
}

// Both forms share the fields of the item and their order; a scheduled order (slot given) adds what
// the settings file keeps of it, an item read from a page its time-sale start and the choices.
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
        out += ",\"orderTimeLocal\":" + JsonQuote(FormatLocalTime(item.OrderTime));
        out += ",\"orderCnt\":" + std::to_string(item.OrderCnt);
        out += ",\"status\":" + Quoted(item.Status);
    }
    out += ",\"options\":[";
    bool first = true;
    for (const ItemOption& option : item.UsedOptions()) {
        if (!std::exchange(first, false)) out += ',';
        out += "{\"type\":" + Quoted(option.Type) + ",\"name\":" + Quoted(option.Name);
        out += scheduled ? ",\"value\":" + Quoted(option.Value) : ",\"choices\":" + ChoicesJson(option);
        out += "}";
    }
    return out + "]}";
}

}  // namespace

std::string ScheduledOrderJson(int slot, const OrderItem& order) { return RecordJson(order, slot); }

std::string ReadItemJson(const OrderItem& item) { return RecordJson(item, std::nullopt); }

}  // namespace kiboro::cli
