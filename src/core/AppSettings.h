#pragma once
// The settings file: the user's settings, the two window rectangles, the list's column widths and
// the scheduled orders, in one INI file of CP932 bytes (see IniFile.h for the file semantics).
//
// Loading a missing file is no error: every value takes its default and there are no orders.
// Storing always writes a complete new file and renames it over the old one (AtomicFile.h), so a
// failed store leaves the previous file as it was.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/AtomicFile.h"
#include "core/Error.h"
#include "core/OrderTable.h"

namespace kiboro::core {

struct Rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const Rect&) const = default;
};

inline constexpr int kColumnCount = 4;
using ColumnWidthArray = std::array<std::int32_t, kColumnCount>;

// Section "Setting" of the settings file plus the window rectangles and column widths.
// Constructed with every default of the file (Agree 0, UseQuickOrder 1, the column widths
// 120, 0, 60, 120, ...).
struct AppSettings {
    AppSettings();

    std::int32_t Agree;
    std::string UserID;
    std::string Password;  // in clear in memory, scrambled in the file
    std::int32_t TopFlg;
    std::int32_t Minimize;
    std::int32_t ShowOrderWindow;
    std::int32_t UseQuickOrder;
    std::int32_t AutoOrderSelectPaymentNo;
    std::int32_t AutoOrderSelectDeliveryNo;
    Rect MainRect;
    Rect OrderWindowRect;
    ColumnWidthArray ColumnWidths;  // an entry 1 of 0: the main window computes that width

    // Keys of "Setting" that files of the original platform do not have. Each is written after
    // all the other keys, and only while it differs from its default or the file has it already,
    // so a file without them loads as the defaults and stores exactly as before.
    std::int32_t ClockCorrection = 0;    // 1: the order waits for the second by the time server's clock
    std::int32_t PasswordInKeyring = 0;  // 1: the password lives in the keyring; the file's is empty
    // 1: an order on today's pages that meets a page it does not know is handed to the person in
    // its window (the desktop application only); 0: it ends as failed.
    std::int32_t HandOverToPerson = 1;
    // Whether the file loaded last had the key PasswordInKeyring at all (one that the original
    // platform rewrote whole has lost it). Filled by LoadSettings, never stored.
    bool PasswordInKeyringInFile = false;
};

enum class StoreMode {
    FullRewrite,        // everything: settings, layout and the orders; order sections beyond the table vanish
    SettingsAndLayout,  // settings, both rectangles, column widths; order sections stay as they are
    SettingsOnly,       // the nine scalar keys of "Setting" ("Agree" to "AutoOrderSelectDeliveryNo")
};

// What a store needs to know of the main window.
class LayoutSource {
  public:
    virtual ~LayoutSource() = default;
    virtual bool IsMinimized() const = 0;
    // The main window's present screen rectangle (asked only while it is not minimized).
    virtual Rect MainWindowRect() const = 0;
    // Before start-up has finished, a store writes the nine scalar keys only.
    virtual bool StartupDone() const = 0;
    // The list's present column widths; none while the list does not exist.
    virtual std::optional<ColumnWidthArray> ColumnWidths() const = 0;
};

// For running without a window: the main window rectangle and the column widths are written back
// exactly as the settings hold them, which is as they were loaded.
class FixedLayout final : public LayoutSource {
  public:
    explicit FixedLayout(const AppSettings& settings) : Settings_(settings) {}
    bool IsMinimized() const override { return false; }
    Rect MainWindowRect() const override { return Settings_.MainRect; }
    bool StartupDone() const override { return true; }
    std::optional<ColumnWidthArray> ColumnWidths() const override { return Settings_.ColumnWidths; }

  private:
    const AppSettings& Settings_;
};

// Fills settings and table from file. A missing file gives the defaults and an empty table; a path
// that exists but cannot be read is an error, and then settings and table are left unchanged.
MaybeError LoadSettings(const std::filesystem::path& file, AppSettings& settings, OrderTable& table);

// Writes file in the given mode. ColumnWidths takes the list's present widths when they are
// written; while minimized, MainRect is read back from the file (a minimized window has no
// rectangle of its own). The modes other than FullRewrite update the present file in place; when
// it exists but cannot be read they write nothing. Callers may ignore the result: a failed store
// changes nothing on disk.
MaybeError StoreSettings(const std::filesystem::path& file, StoreMode mode, AppSettings& settings,
                         const OrderTable& table, const LayoutSource& layout, const SinkFilter& filter = {});

}  // namespace kiboro::core
