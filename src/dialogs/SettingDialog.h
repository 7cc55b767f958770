#pragma once
// The settings dialog: six switches of AppSettings.

#include <QDialog>
#include <array>
#include <cstdint>

#include "core/AppSettings.h"

class QCheckBox;

namespace kiboro {

class CSettingDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kTopFlgCheck = 1003;
    static constexpr int kMinimizeCheck = 1004;
    static constexpr int kShowOrderWindowCheck = 1005;
    static constexpr int kUseQuickOrderCheck = 1006;
    static constexpr int kClockCorrectionCheck = 1007;
    static constexpr int kHandOverToPersonCheck = 1008;

    struct Flags {
        std::int32_t TopFlg = 0;
        std::int32_t Minimize = 0;
        std::int32_t ShowOrderWindow = 0;
        std::int32_t UseQuickOrder = 0;
        std::int32_t ClockCorrection = 0;
        std::int32_t HandOverToPerson = 0;
    };

    // A box is ticked when its flag is not 0.
    explicit CSettingDialog(const Flags& flags, QWidget* parent = nullptr);

    // The flags handed in; after OK, 1 for each ticked box and 0 for the others.
    const Flags& Values() const { return Flags_; }

    void accept() override;

  private:
    Flags Flags_;
    std::array<QCheckBox*, 6> Boxes_{};
};

// The main window's side of the settings command: copies the six values of settings into the
// dialog and runs it. On OK it stores them back and, when TopFlg changed, places mainWindow above
// other windows or not at once. Returns whether OK ended the dialog; the caller then stores the
// settings file (SettingsOnly). On Cancel nothing changes.
bool RunSettingDialog(QWidget* mainWindow, core::AppSettings& settings);

// Places window above other windows or not, keeping its position, size and visibility.
void SetStaysOnTop(QWidget* window, bool onTop);

}  // namespace kiboro
