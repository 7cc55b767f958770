#pragma once
// The settings dialog: the switches of AppSettings, a box each.

#include <QDialog>
#include <vector>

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

    // A box is ticked when its switch in settings is not 0. OK sets each switch to 1 for a ticked
    // box and 0 for the others, and nothing else of settings; Cancel leaves settings as they are.
    // settings must outlive the dialog.
    explicit CSettingDialog(core::AppSettings& settings, QWidget* parent = nullptr);

    void accept() override;

  private:
    core::AppSettings& Settings_;
    std::vector<QCheckBox*> Boxes_;  // in the order of the switches
};

// The main window's side of the settings command: runs the dialog on settings and, when OK changed
// TopFlg, places mainWindow above other windows or not at once. Returns whether OK ended the
// dialog; the caller then stores the settings file (SettingsOnly).
bool RunSettingDialog(QWidget* mainWindow, core::AppSettings& settings);

// Places window above other windows or not, keeping its position, size and visibility.
void SetStaysOnTop(QWidget* window, bool onTop);

}  // namespace kiboro
