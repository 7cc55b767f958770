#include "dialogs/RakutenUserInfoDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ControlId.h"
#include "text/QtText.h"

namespace kiboro {

CRakutenUserInfoDialog::CRakutenUserInfoDialog(std::string userId, std::string password, QWidget* parent)
    : QDialog(parent), userId_(std::move(userId)), password_(std::move(password)) {
    setWindowTitle(QStringLiteral("楽天会員情報の設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    userIdEdit_ = new QLineEdit(this);
    SetControlId(userIdEdit_, kUserIdEdit);
    passwordEdit_ = new QLineEdit(this);
    SetControlId(passwordEdit_, kPasswordEdit);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* edit : {userIdEdit_, passwordEdit_}) edit->setMinimumWidth(240);

    auto* userIdLabel = new QLabel(QStringLiteral("ユーザID(&I):"), this);
    userIdLabel->setBuddy(userIdEdit_);
    auto* passwordLabel = new QLabel(QStringLiteral("パスワード(&P):"), this);
    passwordLabel->setBuddy(passwordEdit_);
    for (QLabel* label : {userIdLabel, passwordLabel}) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok_, kIdOk);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    SetControlId(cancel, kIdCancel);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(userIdLabel, 0, 0);
    layout->addWidget(userIdEdit_, 0, 1);
    layout->addWidget(ok_, 0, 2);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(passwordEdit_, 1, 1);
    layout->addWidget(cancel, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!userId_.empty()) {
        userIdEdit_->setText(ToQString(userId_));
        passwordEdit_->setText(ToQString(password_));
    }
    ok_->setEnabled(!userId_.empty());
    // Connected after the edits are filled: only the user's edits apply the both-filled rule.
    connect(userIdEdit_, &QLineEdit::textChanged, this, &CRakutenUserInfoDialog::OnEditChanged);
    connect(passwordEdit_, &QLineEdit::textChanged, this, &CRakutenUserInfoDialog::OnEditChanged);
}

void CRakutenUserInfoDialog::OnEditChanged() {
    ok_->setEnabled(!userIdEdit_->text().isEmpty() && !passwordEdit_->text().isEmpty());
}

void CRakutenUserInfoDialog::accept() {
    userId_ = FromQString(userIdEdit_->text());
    password_ = FromQString(passwordEdit_->text());
    QDialog::accept();
}

bool RunUserInfoDialog(QWidget* mainWindow, AppSettings& settings) {
    CRakutenUserInfoDialog dialog(settings.UserID, settings.Password, mainWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings.UserID = dialog.UserId();
    settings.Password = dialog.Password();
    return true;
}

}  // namespace kiboro
