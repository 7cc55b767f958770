/*
 * Checks the settings dialog, first by itself and then through RunSettingDialog as a window would
 * call it. The direct tests cover how stored integers become check marks and how OK turns the
 * marks back into 0 or 1. The fixture queues clicks for the modal dialog, runs it against a real
 * window, and compares the settings and the window afterwards. The list of boxes and the values
 * given to Switches share one order, which the tests rely on when they use an index.
 */
#include "dialogs/SettingDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>

#include "DialogTestSupport.h"
#include "dialogs/ControlId.h"

namespace kiboro {
namespace {

using testing_support::WithNextModalDialog;

// Keep this in step with Switches: kBoxes[i] must be the box of the setting that takes values[i],
// or the tests would click one switch and check another.
constexpr int kBoxes[] = {CSettingDialog::kTopFlgCheck,          CSettingDialog::kMinimizeCheck,
                          CSettingDialog::kShowOrderWindowCheck, CSettingDialog::kUseQuickOrderCheck,
                          CSettingDialog::kClockCorrectionCheck, CSettingDialog::kHandOverToPersonCheck};

QCheckBox* Box(const QWidget* dialog, int id) {
    QCheckBox* box = FindControl<QCheckBox>(dialog, id);
    EXPECT_NE(box, nullptr) << id;
    return box;
}

void Click(const QWidget* dialog, int id) { FindControl<QPushButton>(dialog, id)->click(); }

// Settings with the six switches as given, in the order of the boxes.
core::AppSettings Switches(std::array<std::int32_t, 6> values) {
    core::AppSettings settings;
    settings.TopFlg = values[0];
    settings.Minimize = values[1];
    settings.ShowOrderWindow = values[2];
    settings.UseQuickOrder = values[3];
    settings.ClockCorrection = values[4];
    settings.HandOverToPerson = values[5];
    return settings;
}

TEST(SettingDialogTest, ShowsTheControlsOfItsTemplate) {
    core::AppSettings settings;
    CSettingDialog dialog(settings);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("設定"));
    // The ids are written as numbers on purpose in these checks, so that renumbering a constant
    // shows up here, where the named constants would follow it unnoticed.
    EXPECT_EQ(Box(&dialog, 1003)->text(), QStringLiteral("常に手前に表示する(&T)"));
    EXPECT_EQ(Box(&dialog, 1004)->text(), QStringLiteral("起動時に最小化する(&I)"));
    EXPECT_EQ(Box(&dialog, 1005)->text(), QStringLiteral("注文画面を表示する(&W)"));
    EXPECT_EQ(Box(&dialog, 1006)->text(), QStringLiteral("クイック購入を使用する(&Q)"));
    EXPECT_EQ(Box(&dialog, 1007)->text(), QStringLiteral("時刻サーバーの時計で注文する(&C)"));
    EXPECT_EQ(Box(&dialog, 1008)->text(), QStringLiteral("続けられない注文は注文画面で引き継ぐ(&H)"));
    EXPECT_EQ(FindControl<QPushButton>(&dialog, kIdOk)->text(), QStringLiteral("OK"));
    // As the default button, OK is what the Enter key presses.
    EXPECT_TRUE(FindControl<QPushButton>(&dialog, kIdOk)->isDefault());
    EXPECT_EQ(FindControl<QPushButton>(&dialog, kIdCancel)->text(), QStringLiteral("キャンセル"));
}

TEST(SettingDialogTest, NonZeroFlagsTickTheirBoxesAndOkGivesZeroOrOne) {
    // The stored flags are plain integers. Here 2 and -1 both count as ticked, and as their boxes
    // are not clicked, OK writes each back as 1; the other four are flipped, 0 to 1 and 1 to 0.
    core::AppSettings settings = Switches({0, 2, -1, 1, 0, 1});
    CSettingDialog dialog(settings);
    dialog.show();
    EXPECT_FALSE(Box(&dialog, kBoxes[0])->isChecked());
    EXPECT_TRUE(Box(&dialog, kBoxes[1])->isChecked());
    EXPECT_TRUE(Box(&dialog, kBoxes[2])->isChecked());
    EXPECT_TRUE(Box(&dialog, kBoxes[3])->isChecked());
    Box(&dialog, kBoxes[0])->click();
    Box(&dialog, kBoxes[3])->click();
    Box(&dialog, kBoxes[4])->click();
    Box(&dialog, kBoxes[5])->click();
    Click(&dialog, kIdOk);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.TopFlg, 1);
    EXPECT_EQ(settings.Minimize, 1);
    EXPECT_EQ(settings.ShowOrderWindow, 1);
    EXPECT_EQ(settings.UseQuickOrder, 0);
    EXPECT_EQ(settings.ClockCorrection, 1);
    EXPECT_EQ(settings.HandOverToPerson, 0);
}

TEST(SettingDialogTest, CancelKeepsTheFlagsHandedIn) {
    // The 2 tells an untouched value from a rewritten one: had Cancel written the boxes back, it
    // would have become 0 or 1.
    core::AppSettings settings = Switches({0, 2, 0, 1, 0, 0});
    CSettingDialog dialog(settings);
    dialog.show();
    for (int id : kBoxes) Box(&dialog, id)->click();
    Click(&dialog, kIdCancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.Minimize, 2);
    EXPECT_EQ(settings.UseQuickOrder, 1);
    EXPECT_EQ(settings.TopFlg, 0);
}

// The main window's side: the settings go in, come back on OK only, and the top-most flag is applied
// to the window at once without moving or resizing it.
class RunSettingDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Window_.setGeometry(120, 140, 400, 300);
        Window_.show();
        // Read back from the shown window instead of repeating the numbers above, so later
        // comparisons start from what the window really has.
        Geometry_ = Window_.geometry();
        Settings_.TopFlg = 0;
        Settings_.Minimize = 1;
        Settings_.ShowOrderWindow = 0;
        Settings_.UseQuickOrder = 1;
        Settings_.UserID = "member";
    }

    // Runs the dialog, clicks the given boxes and, after meanwhile (what else changes the settings
    // while the dialog is open), the button.
    bool Run(std::vector<int> toggles, int button, const std::function<void()>& meanwhile = {}) {
        // Must be queued before RunSettingDialog is called, because that call blocks in the
        // dialog's own event loop, where the action then runs. The values are copied into the
        // action.
        WithNextModalDialog([toggles, button, meanwhile](QWidget* dialog) {
            ASSERT_NE(qobject_cast<CSettingDialog*>(dialog), nullptr);
            for (int id : toggles) Box(dialog, id)->click();
            // Runs after the boxes are clicked but before the button, which is the moment when a
            // change from outside could be overwritten by OK.
            if (meanwhile) meanwhile();
            Click(dialog, button);
        });
        return RunSettingDialog(&Window_, Settings_);
    }

    bool OnTop() const { return Window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    QWidget Window_;
    QRect Geometry_;
    core::AppSettings Settings_;
};

TEST_F(RunSettingDialogTest, OkWithoutChangeKeepsValuesAndLeavesTheWindowAlone) {
    // Changing the flags of a window can make Qt replace its native window, so an unchanged id
    // shows that nothing was applied when nothing had changed.
    const WId before = Window_.winId();
    EXPECT_TRUE(Run({}, kIdOk));
    EXPECT_EQ(Settings_.TopFlg, 0);
    EXPECT_EQ(Settings_.Minimize, 1);
    EXPECT_EQ(Settings_.ShowOrderWindow, 0);
    EXPECT_EQ(Settings_.UseQuickOrder, 1);
    EXPECT_FALSE(OnTop());
    EXPECT_EQ(Window_.winId(), before);  // the native window was not re-created
}

TEST_F(RunSettingDialogTest, OkStoresAllSixValues) {
    // The top-most box is left alone here, since it also changes the window and has a test of its
    // own. Each clicked box flips its value from SetUp, so Minimize goes from 1 to 0 and
    // ShowOrderWindow from 0 to 1.
    EXPECT_TRUE(Run({CSettingDialog::kMinimizeCheck, CSettingDialog::kShowOrderWindowCheck,
                     CSettingDialog::kUseQuickOrderCheck, CSettingDialog::kClockCorrectionCheck,
                     CSettingDialog::kHandOverToPersonCheck},
                    kIdOk));
    EXPECT_EQ(Settings_.ClockCorrection, 1);
    EXPECT_EQ(Settings_.HandOverToPerson, 0);
    EXPECT_EQ(Settings_.Minimize, 0);
    EXPECT_EQ(Settings_.ShowOrderWindow, 1);
    EXPECT_EQ(Settings_.UseQuickOrder, 0);
    // The user id is not among the switches and must come through unchanged.
    EXPECT_EQ(Settings_.UserID, "member");
}

// The dialog is modal, but an order that ran meanwhile stored its window's place, and the keyring may
// have given the password: OK writes the switches alone.
TEST_F(RunSettingDialogTest, OkKeepsWhatChangedWhileTheDialogWasOpen) {
    EXPECT_TRUE(Run({CSettingDialog::kShowOrderWindowCheck}, kIdOk, [this] {
        // Neither field has a box in the dialog. Writing back a whole copy of the settings taken
        // at opening would lose both.
        Settings_.OrderWindowRect = core::Rect{10, 20, 500, 400};
        Settings_.Password = "from the keyring";
    }));
    EXPECT_EQ(Settings_.ShowOrderWindow, 1);
    EXPECT_EQ(Settings_.OrderWindowRect, (core::Rect{10, 20, 500, 400}));
    EXPECT_EQ(Settings_.Password, "from the keyring");
}

TEST_F(RunSettingDialogTest, AlwaysOnTopAppliesAtOnceKeepingPlaceAndSize) {
    EXPECT_TRUE(Run({CSettingDialog::kTopFlgCheck}, kIdOk));
    EXPECT_EQ(Settings_.TopFlg, 1);
    EXPECT_TRUE(OnTop());
    // Qt hides a window when its flags are set, so it has to be shown again and put back in its
    // place, which these two checks confirm.
    EXPECT_TRUE(Window_.isVisible());
    EXPECT_EQ(Window_.geometry(), Geometry_);

    // The same click now switches the flag off, because the dialog opens with the 1 stored by the
    // first run. Place and size must hold in this direction as well.
    EXPECT_TRUE(Run({CSettingDialog::kTopFlgCheck}, kIdOk));
    EXPECT_EQ(Settings_.TopFlg, 0);
    EXPECT_FALSE(OnTop());
    EXPECT_TRUE(Window_.isVisible());
    EXPECT_EQ(Window_.geometry(), Geometry_);
}

TEST_F(RunSettingDialogTest, CancelChangesNothing) {
    // A copy, since RunSettingDialog works on Settings_ itself.
    const core::AppSettings before = Settings_;
    EXPECT_FALSE(Run({CSettingDialog::kTopFlgCheck, CSettingDialog::kMinimizeCheck}, kIdCancel));
    EXPECT_EQ(Settings_.TopFlg, before.TopFlg);
    EXPECT_EQ(Settings_.Minimize, before.Minimize);
    // The top-most box was ticked before Cancel, so the window would be on top if the click were
    // applied before the dialog is confirmed.
    EXPECT_FALSE(OnTop());
}

}  // namespace
}  // namespace kiboro
