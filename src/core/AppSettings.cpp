#include "core/AppSettings.h"

#include <string_view>

#include "core/IniFile.h"
#include "core/PasswordScramble.h"
#include "text/Cp932.h"

namespace kiboro::core {
namespace {

constexpr std::string_view kSettingSection = "Setting";
constexpr std::string_view kOrderWindowSection = "AutoOrderSetting";

// Each setting once: key, field, default and the longest text taken on loading. The order of the
// rows is the order of the keys in a freshly written file.
struct ScalarSetting {
    std::string_view key;
    std::int32_t AppSettings::*number;
    std::string AppSettings::*text;
    std::int32_t defaultNumber;
    std::size_t maxBytes;
    bool scrambled;
};

constexpr ScalarSetting kScalarSettings[] = {
    {"Agree", &AppSettings::Agree, nullptr, 0, 0, false},
    {"UserID", nullptr, &AppSettings::UserID, 0, 2047, false},
    {"Password", nullptr, &AppSettings::Password, 0, 1023, true},
    {"TopFlg", &AppSettings::TopFlg, nullptr, 0, 0, false},
    {"Minimize", &AppSettings::Minimize, nullptr, 0, 0, false},
    {"ShowOrderWindow", &AppSettings::ShowOrderWindow, nullptr, 0, 0, false},
    {"UseQuickOrder", &AppSettings::UseQuickOrder, nullptr, 1, 0, false},
    {"AutoOrderSelectPaymentNo", &AppSettings::AutoOrderSelectPaymentNo, nullptr, 1, 0, false},
    {"AutoOrderSelectDeliveryNo", &AppSettings::AutoOrderSelectDeliveryNo, nullptr, 1, 0, false},
};

// The keys added beside those of the original file; see AppSettings.
constexpr std::string_view kPasswordInKeyringKey = "PasswordInKeyring";
struct AddedSetting {
    std::string_view key;
    std::int32_t AppSettings::*number;
    std::int32_t defaultNumber;
};
constexpr AddedSetting kAddedSettings[] = {
    {"ClockCorrection", &AppSettings::ClockCorrection, 0},
    {kPasswordInKeyringKey, &AppSettings::PasswordInKeyring, 0},
    {"HandOverToPerson", &AppSettings::HandOverToPerson, 1},
};

// Rectangle keys, default 0 each.
struct RectKey {
    std::string_view key;
    std::int32_t Rect::*side;
};
constexpr RectKey kRectKeys[] = {
    {"TOP", &Rect::Top}, {"LEFT", &Rect::Left}, {"RIGHT", &Rect::Right}, {"BOTTOM", &Rect::Bottom}};

// Column widths: read with default 0; when COLUMN0 reads 0 all four take these values.
constexpr ColumnWidthArray kDefaultColumnWidths = {120, 0, 60, 120};
std::string ColumnKey(int i) { return "COLUMN" + std::to_string(i); }

// Order sections "1" to "100": texts of at most 1023 bytes, the quantity 1 to 99 (anything else
// reads as 1), the time as a 64-bit count, and up to four options with a value.
constexpr std::size_t kOrderTextMaxBytes = 1023;
struct OrderTextKey {
    std::string_view key;
    std::string OrderItem::*field;
};
constexpr OrderTextKey kOrderTextKeys[] = {
    {"ID", &OrderItem::ID},           {"URL", &OrderItem::URL},           {"Name", &OrderItem::Name},
    {"ShopURL", &OrderItem::ShopURL}, {"ShopName", &OrderItem::ShopName}, {"Status", &OrderItem::Status},
    {"Price", &OrderItem::Price}};
constexpr std::string_view kOrderCntKey = "OrderCnt";
constexpr std::string_view kOrderTimeKey = "OrderTime";
// Beside the original keys, after the options and only for an item of today's pages: its design,
// then the chosen combination's id where there is one.
constexpr std::string_view kDesignKey = "Design";
constexpr std::string_view kAppDesign = "app";
constexpr std::string_view kVariantIdKey = "VariantId";

struct OptionKey {
    std::string_view suffix;
    std::string ItemOption::*field;
};
// Type, Value, Name: the order in which a store writes them.
constexpr OptionKey kOptionKeys[] = {
    {"Type", &ItemOption::Type}, {"Value", &ItemOption::Value}, {"Name", &ItemOption::Name}};
std::string OptionKeyName(int k, std::string_view suffix) {
    return "Option" + std::to_string(k) + "_" + std::string(suffix);
}

// At most maxBytes, never ending in the first half of a double-byte character.
std::string TakeAtMost(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = 0;
    while (end < maxBytes) {
        const std::size_t step = IsCp932LeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > maxBytes) break;
        end += step;
    }
    text.resize(end);
    return text;
}

Rect ReadRect(const IniDocument& doc, std::string_view section) {
    Rect rect;
    for (const RectKey& k : kRectKeys) rect.*k.side = doc.GetInt(section, k.key, 0);
    return rect;
}

void WriteRect(IniDocument& doc, std::string_view section, const Rect& rect) {
    for (const RectKey& k : kRectKeys) doc.SetInt(section, k.key, rect.*k.side);
}

void ReadScalars(const IniDocument& doc, AppSettings& settings) {
    for (const AddedSetting& s : kAddedSettings)
        settings.*s.number = doc.GetInt(kSettingSection, s.key, s.defaultNumber);
    settings.PasswordInKeyringInFile = doc.Get(kSettingSection, kPasswordInKeyringKey).has_value();
    for (const ScalarSetting& s : kScalarSettings) {
        if (s.number != nullptr) {
            settings.*s.number = doc.GetInt(kSettingSection, s.key, s.defaultNumber);
        } else {
            std::string text = TakeAtMost(doc.GetString(kSettingSection, s.key), s.maxBytes);
            settings.*s.text = s.scrambled ? UnscramblePassword(text) : std::move(text);
        }
    }
}

void WriteScalars(IniDocument& doc, const AppSettings& settings) {
    for (const ScalarSetting& s : kScalarSettings) {
        if (s.number != nullptr) {
            doc.SetInt(kSettingSection, s.key, settings.*s.number);
        } else if (s.scrambled && settings.PasswordInKeyring != 0) {
            doc.Set(kSettingSection, s.key, "");
        } else {
            doc.Set(kSettingSection, s.key,
                    s.scrambled ? ScramblePassword(settings.*s.text) : settings.*s.text);
        }
    }
}

// After every other key of the section, whichever store writes them.
void WriteAddedSettings(IniDocument& doc, const AppSettings& settings) {
    for (const AddedSetting& s : kAddedSettings) {
        const std::int32_t value = settings.*s.number;
        if (value != s.defaultNumber || doc.Get(kSettingSection, s.key))
            doc.SetInt(kSettingSection, s.key, value);
    }
}

ColumnWidthArray ReadColumnWidths(const IniDocument& doc) {
    ColumnWidthArray widths{};
    for (int i = 0; i < kColumnCount; ++i)
        widths[static_cast<std::size_t>(i)] = doc.GetInt(kSettingSection, ColumnKey(i), 0);
    return widths[0] == 0 ? kDefaultColumnWidths : widths;
}

std::string OrderSection(int slot) { return std::to_string(slot + 1); }

// Fills slot from its section; false when the section has no ID, which ends the orders.
bool ReadOrder(const IniDocument& doc, const std::string& section, OrderItem& item) {
    if (doc.GetString(section, "ID").empty()) return false;
    for (const OrderTextKey& k : kOrderTextKeys) {
        item.*k.field = TakeAtMost(doc.GetString(section, k.key), kOrderTextMaxBytes);
    }
    const std::int64_t count = ParseLeadingInteger(doc.GetString(section, kOrderCntKey));
    item.OrderCnt = (count < kMinOrderCnt || count > kMaxOrderCnt) ? 1 : static_cast<std::int32_t>(count);
    item.OrderTime = ParseLeadingInteger(doc.GetString(section, kOrderTimeKey));
    item.OptionCount = 0;
    for (int k = 1; k <= kStoredOptions; ++k) {
        ItemOption option;
        for (const OptionKey& key : kOptionKeys) {
            option.*key.field =
                TakeAtMost(doc.GetString(section, OptionKeyName(k, key.suffix)), kOrderTextMaxBytes);
        }
        // An option without a value is skipped; the ones after it move up.
        if (option.Value.empty()) continue;
        item.Options[static_cast<std::size_t>(item.OptionCount++)] = std::move(option);
    }
    item.Design = doc.GetString(section, kDesignKey) == kAppDesign ? PageDesign::App : PageDesign::Classic;
    item.VariantId = TakeAtMost(doc.GetString(section, kVariantIdKey), kOrderTextMaxBytes);
    return true;
}

void WriteOrder(IniDocument& doc, const std::string& section, const OrderItem& item) {
    for (const OrderTextKey& k : kOrderTextKeys) doc.Set(section, k.key, item.*k.field);
    doc.SetInt(section, kOrderCntKey, item.OrderCnt);
    doc.SetInt(section, kOrderTimeKey, item.OrderTime);
    int k = 1;
    for (const ItemOption& option : item.UsedOptions()) {
        if (option.Value.empty()) continue;
        for (const OptionKey& key : kOptionKeys)
            doc.Set(section, OptionKeyName(k, key.suffix), option.*key.field);
        ++k;
    }
    if (item.Design == PageDesign::App || doc.Get(section, kDesignKey))
        doc.Set(section, kDesignKey,
                item.Design == PageDesign::App ? kAppDesign : std::string_view("classic"));
    if (!item.VariantId.empty()) doc.Set(section, kVariantIdKey, item.VariantId);
}

}  // namespace

AppSettings::AppSettings() : ColumnWidths(kDefaultColumnWidths) {
    for (const ScalarSetting& s : kScalarSettings) {
        if (s.number != nullptr) this->*s.number = s.defaultNumber;
    }
}

MaybeError LoadSettings(const std::filesystem::path& file, AppSettings& settings, OrderTable& table) {
    FileContents contents = ReadFileIfExists(file);
    if (contents.error) return contents.error;
    const IniDocument doc = IniDocument::Parse(std::move(contents.bytes));

    settings.OrderWindowRect = ReadRect(doc, kOrderWindowSection);
    settings.MainRect = ReadRect(doc, kSettingSection);
    settings.ColumnWidths = ReadColumnWidths(doc);
    ReadScalars(doc, settings);

    for (int i = 0; i < OrderTable::kCapacity; ++i) ClearRecord(table.Item(i));
    for (int i = 0; i < OrderTable::kCapacity; ++i) {
        if (!ReadOrder(doc, OrderSection(i), table.Item(i))) break;
    }
    return std::nullopt;
}

MaybeError StoreSettings(const std::filesystem::path& file, StoreMode mode, AppSettings& settings,
                         const OrderTable& table, const LayoutSource& layout, const SinkFilter& filter) {
    const bool writesLayout = mode != StoreMode::SettingsOnly && layout.StartupDone();

    // The file as it stands, read only when needed.
    std::optional<FileContents> current;
    auto readCurrent = [&]() -> FileContents& {
        if (!current) current = ReadFileIfExists(file);
        return *current;
    };

    Rect mainRect = settings.MainRect;
    if (writesLayout) {
        if (layout.IsMinimized()) {
            // A minimized window has no meaningful rectangle of its own: keep the one stored last.
            // Only MainRect is read back; an order window moved meanwhile keeps its new place.
            const FileContents& stored = readCurrent();
            if (stored.exists && !stored.error)
                settings.MainRect = ReadRect(IniDocument::Parse(stored.bytes), kSettingSection);
            mainRect = settings.MainRect;
        } else {
            mainRect = layout.MainWindowRect();
        }
    }

    IniDocument doc;
    if (mode != StoreMode::FullRewrite) {
        FileContents& stored = readCurrent();
        // Rewriting a file that could not be read would lose its orders.
        if (stored.error) return stored.error;
        doc = IniDocument::Parse(std::move(stored.bytes));
    }
    current.reset();

    WriteScalars(doc, settings);
    if (writesLayout) {
        WriteRect(doc, kOrderWindowSection, settings.OrderWindowRect);
        WriteRect(doc, kSettingSection, mainRect);
        if (const auto widths = layout.ColumnWidths()) {
            settings.ColumnWidths = *widths;
            for (int i = 0; i < kColumnCount; ++i) {
                doc.SetInt(kSettingSection, ColumnKey(i), settings.ColumnWidths[static_cast<std::size_t>(i)]);
            }
        }
        if (mode == StoreMode::FullRewrite) {
            const int used = table.UsedCount();
            for (int i = 0; i < used; ++i) WriteOrder(doc, OrderSection(i), table.Item(i));
        }
    }
    WriteAddedSettings(doc, settings);
    return ReplaceFileAtomically(file, doc.Serialize(), filter);
}

}  // namespace kiboro::core
