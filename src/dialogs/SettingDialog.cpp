/*
 * Edits the on/off settings as check boxes. One table ties each box's control id and caption to
 * the integer field behind it, and both the constructor and accept() walk that table. The dialog
 * writes the settings only in accept(), so Cancel leaves them alone. RunSettingDialog runs it
 * modally and applies a changed stay-on-top switch to the main window at once.
 */
#include "dialogs/SettingDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>

#include "dialogs/ControlId.h"

namespace kiboro {
namespace {

// The switches, in the order of their boxes.
struct Switch {
    int id;
    const char* text;  // UTF-8
    // A pointer to member, so one loop can read or write whichever field the row names.
    std::int32_t core::AppSettings::*value;
};
// The letter after & is the box's keyboard shortcut and should differ from row to row.
constexpr Switch kSwitches[] = {
    {CSettingDialog::kTopFlgCheck, "常に手前に表示する(&T)", &core::AppSettings::TopFlg},
    {CSettingDialog::kMinimizeCheck, "起動時に最小化する(&I)", &core::AppSettings::Minimize},
    {CSettingDialog::kShowOrderWindowCheck, "注文画面を表示する(&W)", &core::AppSettings::ShowOrderWindow},
    {CSettingDialog::kUseQuickOrderCheck, "クイック購入を使用する(&Q)", &core::AppSettings::UseQuickOrder},
    {CSettingDialog::kClockCorrectionCheck, "時刻サーバーの時計で注文する(&C)",
     &core::AppSettings::ClockCorrection},
    {CSettingDialog::kHandOverToPersonCheck, "続けられない注文は注文画面で引き継ぐ(&H)",
     &core::AppSettings::HandOverToPerson},
};

}  // namespace

CSettingDialog::CSettingDialog(core::AppSettings& settings, QWidget* parent)
    : QDialog(parent), Settings_(settings) {
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* checks = new QVBoxLayout;
    for (const Switch& s : kSwitches) {
        auto* box = new QCheckBox(QString::fromUtf8(s.text), this);
        SetControlId(box, s.id);
        // Any non-zero value counts as on, but accept() writes back 1, so a stored 2 becomes 1
        // after OK.
        box->setChecked(settings.*s.value != 0);
        checks->addWidget(box);
        // Boxes_[i] belongs to kSwitches[i]; accept() relies on this.
        Boxes_.push_back(box);
    }
    checks->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, kIdOk);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    SetControlId(cancel, kIdCancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CSettingDialog::accept() {
    for (std::size_t i = 0; i < Boxes_.size(); ++i)
        Settings_.*kSwitches[i].value = Boxes_[i]->isChecked() ? 1 : 0;
    // Comes last, so the settings are already updated when exec() returns.
    QDialog::accept();
}

bool RunSettingDialog(QWidget* mainWindow, core::AppSettings& settings) {
    // Remembered beforehand because accept() overwrites the field in place.
    const std::int32_t topFlg = settings.TopFlg;
    CSettingDialog dialog(settings, mainWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (settings.TopFlg != topFlg) SetStaysOnTop(mainWindow, settings.TopFlg != 0);
    return true;
}

void SetStaysOnTop(QWidget* window, bool onTop) {
    // Returning when the flag already matches spares the window a needless re-creation.
    if (window == nullptr || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Changing a window flag re-creates the native window hidden; put it back as it was.
    const QRect geometry = window->geometry();
    const Qt::WindowStates state = window->windowState();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window->setGeometry(geometry);
    window->setWindowState(state);
    // A window that was hidden before stays hidden.
    if (visible) window->show();
}

}  // namespace kiboro
