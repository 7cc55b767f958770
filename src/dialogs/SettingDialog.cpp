#include "dialogs/SettingDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ControlId.h"

namespace kiboro {

CSettingDialog::CSettingDialog(const Flags& flags, QWidget* parent) : QDialog(parent), Flags_(flags) {
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    struct Box {
        int id;
        QString text;
        std::int32_t value;
    };
    const Box boxes[] = {
        {kTopFlgCheck, QStringLiteral("常に手前に表示する(&T)"), flags.TopFlg},
        {kMinimizeCheck, QStringLiteral("起動時に最小化する(&I)"), flags.Minimize},
        {kShowOrderWindowCheck, QStringLiteral("注文画面を表示する(&W)"), flags.ShowOrderWindow},
        {kUseQuickOrderCheck, QStringLiteral("クイック購入を使用する(&Q)"), flags.UseQuickOrder},
        {kClockCorrectionCheck, QStringLiteral("時刻サーバーの時計で注文する(&C)"), flags.ClockCorrection},
        {kHandOverToPersonCheck, QStringLiteral("続けられない注文は注文画面で引き継ぐ(&H)"),
         flags.HandOverToPerson},
    };
    auto* checks = new QVBoxLayout;
    for (std::size_t i = 0; i < Boxes_.size(); ++i) {
        auto* box = new QCheckBox(boxes[i].text, this);
        SetControlId(box, boxes[i].id);
        box->setChecked(boxes[i].value != 0);
        checks->addWidget(box);
        Boxes_[i] = box;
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
    const auto flag = [this](std::size_t i) { return Boxes_[i]->isChecked() ? 1 : 0; };
    Flags_ = {flag(0), flag(1), flag(2), flag(3), flag(4), flag(5)};
    QDialog::accept();
}

bool RunSettingDialog(QWidget* mainWindow, core::AppSettings& settings) {
    CSettingDialog dialog({settings.TopFlg, settings.Minimize, settings.ShowOrderWindow,
                           settings.UseQuickOrder, settings.ClockCorrection, settings.HandOverToPerson},
                          mainWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    const CSettingDialog::Flags& flags = dialog.Values();
    if (flags.TopFlg != settings.TopFlg) SetStaysOnTop(mainWindow, flags.TopFlg != 0);
    settings.TopFlg = flags.TopFlg;
    settings.Minimize = flags.Minimize;
    settings.ShowOrderWindow = flags.ShowOrderWindow;
    settings.UseQuickOrder = flags.UseQuickOrder;
    settings.ClockCorrection = flags.ClockCorrection;
    settings.HandOverToPerson = flags.HandOverToPerson;
    return true;
}

void SetStaysOnTop(QWidget* window, bool onTop) {
    if (window == nullptr || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Changing a window flag re-creates the native window hidden; put it back as it was.
    const QRect geometry = window->geometry();
    const Qt::WindowStates state = window->windowState();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window->setGeometry(geometry);
    window->setWindowState(state);
    if (visible) window->show();
}

}  // namespace kiboro
