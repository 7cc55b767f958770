#include "dialogs/RakutenUserInfoDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "dialogs/WaitCursor.h"
#include "text/QtText.h"

namespace kiboro {

CRakutenUserInfoDialog::CRakutenUserInfoDialog(std::string userId, std::string password,
                                               bool passwordInKeyring, PasswordKeyring keyring,
                                               QWidget* parent)
    : QDialog(parent),
      userId_(std::move(userId)),
      password_(std::move(password)),
      passwordInKeyring_(passwordInKeyring),
      keyring_(std::move(keyring)) {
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

    keyringCheck_ = new QCheckBox(QStringLiteral("パスワードをキーリングに保存する"), this);
    SetControlId(keyringCheck_, kKeyringCheck);
    keyringCheck_->setChecked(passwordInKeyring_);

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
    layout->addWidget(keyringCheck_, 2, 1);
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
    const std::string userId = FromQString(userIdEdit_->text());
    std::string password = FromQString(passwordEdit_->text());
    const bool inKeyring = keyringCheck_->isChecked();
    if (const std::optional<QString> problem = ApplyKeyringChoice(userId, password, inKeyring)) {
        // Nothing has changed: the user may try again, keep the password in the file, or cancel.
        Tell(this, *problem, QStringLiteral("確認"));
        return;
    }
    userId_ = userId;
    password_ = std::move(password);
    passwordInKeyring_ = inKeyring;
    QDialog::accept();
}

std::optional<QString> CRakutenUserInfoDialog::ApplyKeyringChoice(const std::string& userId,
                                                                  std::string& password, bool inKeyring) {
    const WaitCursor wait;
    if (inKeyring) {
        const bool sameEntry =
            passwordInKeyring_ && keyring_.AccountName(userId_) == keyring_.AccountName(userId);
        if (sameEntry && password == password_) return std::nullopt;
        if (const std::optional<KeyringError> error = keyring_.Write(userId, password))
            return KeyringFailureText(KeyringAction::Store, *error);
        // The former member's entry would only keep a stale password; one that cannot be removed now
        // stays behind without harm.
        if (passwordInKeyring_ && !sameEntry) keyring_.Remove(userId_);
        return std::nullopt;
    }
    if (!passwordInKeyring_) return std::nullopt;
    if (password.empty()) {
        // An empty password that OK accepts is the one the dialog opened with, untouched: the start
        // could not read the keyring. The file takes the keyring's password rather than none.
        Result<std::string, KeyringError> stored = keyring_.Read(userId_);
        if (stored) {
            password = std::move(stored).value();
        } else if (stored.error().failure != KeyringFailure::NotFound) {
            return KeyringFailureText(KeyringAction::Remove, stored.error());
        }
    }
    if (const std::optional<KeyringError> error = keyring_.Remove(userId_))
        return KeyringFailureText(KeyringAction::Remove, *error);
    return std::nullopt;
}

bool RunUserInfoDialog(QWidget* mainWindow, AppSettings& settings, const PasswordKeyring& keyring) {
    CRakutenUserInfoDialog dialog(settings.UserID, settings.Password, settings.PasswordInKeyring != 0,
                                  keyring, mainWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings.UserID = dialog.UserId();
    settings.Password = dialog.Password();
    settings.PasswordInKeyring = dialog.PasswordInKeyring() ? 1 : 0;
    return true;
}

}  // namespace kiboro
