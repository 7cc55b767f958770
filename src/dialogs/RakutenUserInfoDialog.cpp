#include "dialogs/RakutenUserInfoDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <tuple>

#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "qt/QtText.h"

namespace kiboro {

CRakutenUserInfoDialog::CRakutenUserInfoDialog(std::string userId, std::string password,
                                               bool passwordInKeyring, PasswordKeyring keyring, Commit commit,
                                               QWidget* parent)
    : QDialog(parent),
      userId_(std::move(userId)),
      password_(std::move(password)),
      passwordInKeyring_(passwordInKeyring),
      keyring_(std::move(keyring)),
      commit_(std::move(commit)) {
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
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    SetControlId(cancel_, kIdCancel);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(userIdLabel, 0, 0);
    layout->addWidget(userIdEdit_, 0, 1);
    layout->addWidget(ok_, 0, 2);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(passwordEdit_, 1, 1);
    layout->addWidget(cancel_, 1, 2);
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
    if (busy_) return;
    const std::string userId = FromQString(userIdEdit_->text());
    const std::string password = FromQString(passwordEdit_->text());
    const bool inKeyring = keyringCheck_->isChecked();
    if (!inKeyring && !passwordInKeyring_) {
        CommitAndClose(userId, password, false, std::nullopt);
        return;
    }
    SetBusy(true);
    if (inKeyring) {
        const bool sameEntry =
            passwordInKeyring_ && keyring_.AccountName(userId_) == keyring_.AccountName(userId);
        // The former member's entry would only keep a stale password.
        std::optional<std::string> formerEntry;
        if (passwordInKeyring_ && !sameEntry) formerEntry = userId_;
        if (sameEntry && password == password_) {
            CommitAndClose(userId, password, true, std::nullopt);
            return;
        }
        keyring_.Write(userId, password, this, [=, this](const std::optional<KeyringError>& error) {
            WhenEnabled([=, this] {
                if (error)
                    Refuse(KeyringFailureText(KeyringAction::Store, *error));
                else
                    CommitAndClose(userId, password, true, formerEntry);
            });
        });
        return;
    }
    // Back into the file. The keyring is asked first: one that cannot be reached or is locked now
    // would keep its entry after the file has taken the password. An edit that is still empty is
    // the password the start could not read; the file takes the keyring's rather than none.
    keyring_.Read(userId_, this, [=, this](const Result<std::string, KeyringError>& stored) {
        WhenEnabled([=, this] {
            if (!stored && stored.error().failure != KeyringFailure::NotFound) {
                Refuse(KeyringFailureText(KeyringAction::Remove, stored.error()));
                return;
            }
            CommitAndClose(userId, password.empty() && stored ? *stored : password, false, userId_);
        });
    });
}

void CRakutenUserInfoDialog::reject() {
    // The keyring's answer is on its way; it ends the dialog one way or the other.
    if (!busy_) QDialog::reject();
}

void CRakutenUserInfoDialog::CommitAndClose(const std::string& userId, const std::string& password,
                                            bool inKeyring, std::optional<std::string> removeEntryOf) {
    const bool movingBack = passwordInKeyring_ && !inKeyring;
    if (const MaybeError error = commit_(userId, password, inKeyring)) {
        Refuse(QStringLiteral("設定ファイルを保存できませんでした。") +
               (movingBack ? QStringLiteral("パスワードはキーリングに残したままです。")
                           : QStringLiteral("設定は変更していません。")) +
               QStringLiteral("\n(") + QString::fromStdString(error->reason) + QLatin1Char(')'));
        return;
    }
    userId_ = userId;
    password_ = password;
    passwordInKeyring_ = inKeyring;
    if (!removeEntryOf) {
        SetBusy(false);
        QDialog::accept();
        return;
    }
    SetBusy(true);
    keyring_.Remove(*removeEntryOf, this, [this, movingBack](const std::optional<KeyringError>& error) {
        WhenEnabled([this, movingBack, error] {
            SetBusy(false);
            // A former member's entry that stays behind does no harm; one the user moved out is told.
            if (error && movingBack)
                Tell(this, KeyringFailureText(KeyringAction::Clear, *error), QStringLiteral("確認"));
            QDialog::accept();
        });
    });
}

void CRakutenUserInfoDialog::Refuse(const QString& text) {
    SetBusy(false);
    // Nothing has changed: the user may try again, keep the password in the file, or cancel.
    Tell(this, text, QStringLiteral("確認"));
}

void CRakutenUserInfoDialog::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) okEnabled_ = ok_->isEnabled();
    for (QWidget* control :
         std::initializer_list<QWidget*>{userIdEdit_, passwordEdit_, keyringCheck_, cancel_})
        control->setEnabled(!busy);
    ok_->setEnabled(!busy && okEnabled_);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void CRakutenUserInfoDialog::WhenEnabled(std::function<void()> step) {
    if (isEnabled()) {
        step();
        return;
    }
    whenEnabled_ = std::move(step);
}

void CRakutenUserInfoDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && whenEnabled_)
        std::exchange(whenEnabled_, {})();
}

bool RunUserInfoDialog(QWidget* mainWindow, AppSettings& settings, const PasswordKeyring& keyring,
                       const std::function<MaybeError()>& store) {
    const auto commit = [&](const std::string& userId, const std::string& password,
                            bool inKeyring) -> MaybeError {
        const std::tuple before{settings.UserID, settings.Password, settings.PasswordInKeyring};
        settings.UserID = userId;
        settings.Password = password;
        settings.PasswordInKeyring = inKeyring ? 1 : 0;
        MaybeError error = store();
        if (error) std::tie(settings.UserID, settings.Password, settings.PasswordInKeyring) = before;
        return error;
    };
    CRakutenUserInfoDialog dialog(settings.UserID, settings.Password, settings.PasswordInKeyring != 0,
                                  keyring, commit, mainWindow);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kiboro
