// The settings file's INI reader and writer over arbitrary bytes, and the settings loaded from them.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "core/AppSettings.h"
#include "core/IniFile.h"

using kiboro::core::IniDocument;
using kiboro::fuzz::Require;

namespace {

struct Name {
    std::string_view section;
    std::string_view key;
};
// Names the settings file uses: settings, layout, an order's texts, time and options.
constexpr Name kNames[] = {{"Setting", "Agree"},         {"Setting", "UserID"}, {"Setting", "COLUMN0"},
                           {"AutoOrderSetting", "Left"}, {"1", "ID"},           {"1", "OrderTime"},
                           {"2", "Option1_Value"},       {"100", "Name"}};

// In memory where the system offers it: a write per input to a disk would set the pace.
const std::filesystem::path& SettingsFile() {
    static const std::filesystem::path file =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("kiboro-ini-fuzz-" + std::to_string(getpid()) + ".dat");
    return file;
}

void RemoveSettingsFile() {
    std::error_code ignored;
    std::filesystem::remove(SettingsFile(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = kiboro::fuzz::Bytes(data, size);

    IniDocument doc = IniDocument::Parse(bytes);
    const std::string stored = doc.Serialize();
    Require(IniDocument::Parse(stored).Serialize() == stored, "a stored file reads back to the same bytes");

    // Whatever the file held, a value written reads back from the stored file as the document
    // itself reads it; the input doubles as the value, so values hold every byte a file may.
    for (const Name& name : kNames) doc.Set(name.section, name.key, bytes);
    const IniDocument reread = IniDocument::Parse(doc.Serialize());
    for (const Name& name : kNames) {
        Require(reread.Get(name.section, name.key) == doc.Get(name.section, name.key),
                "a written value reads back from the stored file");
        Require(reread.GetInt(name.section, name.key, -1) == doc.GetInt(name.section, name.key, -1),
                "a written number reads back from the stored file");
    }

    // The settings as the program loads them from such a file.
    static const bool cleanUp = std::atexit(RemoveSettingsFile) == 0;
    static_cast<void>(cleanUp);
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << bytes;
    kiboro::core::AppSettings settings;
    // A table is large; one allocated once and emptied for each input keeps the runs fast.
    static const auto empty = std::make_unique<const kiboro::core::OrderTable>();
    static const auto table = std::make_unique<kiboro::core::OrderTable>();
    *table = *empty;
    Require(!kiboro::core::LoadSettings(SettingsFile(), settings, *table), "a readable file always loads");
    for (int i = 0; i < table->UsedCount(); ++i) {
        const kiboro::core::OrderItem& order = table->Item(i);
        Require(order.OrderCnt >= 1 && order.OrderCnt <= 99, "an order's quantity is 1 to 99");
        Require(order.Name.size() <= 1023 && order.URL.size() <= 1023,
                "an order's texts are cut to 1023 bytes");
    }
    return 0;
}
