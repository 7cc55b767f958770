/*
 * Lets the user edit the member ID and password and choose whether the password lives in the
 * settings file or the keyring. accept compares the input with the last committed values and picks
 * the keyring step that must come before the settings are stored. CommitAndClose then stores them
 * and removes an entry no longer needed. While the keyring works the dialog is busy and can be
 * neither confirmed nor cancelled. Answers pass through WhenEnabled, which holds them while the
 * dialog is disabled.
 */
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

// UserId_, Password_ and PasswordInKeyring_ hold what is stored now, not what the edits show.
// accept needs them to find the former entry, and they change only after a successful commit.
CRakutenUserInfoDialog::CRakutenUserInfoDialog(std::string userId, std::string password,
                                               bool passwordInKeyring, PasswordKeyring keyring, Commit commit,
                                               QWidget* parent)
    : QDialog(parent),
      UserId_(std::move(userId)),
      Password_(std::move(password)),
      PasswordInKeyring_(passwordInKeyring),
      Keyring_(std::move(keyring)),
      Commit_(std::move(commit)) {
    setWindowTitle(QStringLiteral("楽天会員情報の設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    UserIdEdit_ = new QLineEdit(this);
    SetControlId(UserIdEdit_, kUserIdEdit);
    PasswordEdit_ = new QLineEdit(this);
    SetControlId(PasswordEdit_, kPasswordEdit);
    PasswordEdit_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* edit : {UserIdEdit_, PasswordEdit_}) edit->setMinimumWidth(240);

    auto* userIdLabel = new QLabel(QStringLiteral("ユーザID(&I):"), this);
    userIdLabel->setBuddy(UserIdEdit_);
    auto* passwordLabel = new QLabel(QStringLiteral("パスワード(&P):"), this);
    passwordLabel->setBuddy(PasswordEdit_);
    for (QLabel* label : {userIdLabel, passwordLabel}) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    KeyringCheck_ = new QCheckBox(QStringLiteral("パスワードをキーリングに保存する"), this);
    SetControlId(KeyringCheck_, kKeyringCheck);
    KeyringCheck_->setChecked(PasswordInKeyring_);

    Ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(Ok_, kIdOk);
    Ok_->setDefault(true);
    Cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    SetControlId(Cancel_, kIdCancel);
    // accept is virtual, so the click reaches this class's override although QDialog's is named.
    connect(Ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(userIdLabel, 0, 0);
    layout->addWidget(UserIdEdit_, 0, 1);
    layout->addWidget(Ok_, 0, 2);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(PasswordEdit_, 1, 1);
    layout->addWidget(Cancel_, 1, 2);
    layout->addWidget(KeyringCheck_, 2, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Without a member ID both edits stay empty, even if a password was passed.
    if (!UserId_.empty()) {
        UserIdEdit_->setText(ToQString(UserId_));
        PasswordEdit_->setText(ToQString(Password_));
    }
    // The ID alone is enough here: a password the start could not read leaves its edit empty, and
    // the user must still be able to confirm. The first edit then brings in the stricter rule of
    // OnEditChanged.
    Ok_->setEnabled(!UserId_.empty());
    // Connected after the edits are filled: only the user's edits apply the both-filled rule.
    connect(UserIdEdit_, &QLineEdit::textChanged, this, &CRakutenUserInfoDialog::OnEditChanged);
    connect(PasswordEdit_, &QLineEdit::textChanged, this, &CRakutenUserInfoDialog::OnEditChanged);
}

void CRakutenUserInfoDialog::OnEditChanged() {
    Ok_->setEnabled(!UserIdEdit_->text().isEmpty() && !PasswordEdit_->text().isEmpty());
}

void CRakutenUserInfoDialog::accept() {
    if (Busy_) return;
    const std::string userId = FromQString(UserIdEdit_->text());
    const std::string password = FromQString(PasswordEdit_->text());
    const bool inKeyring = KeyringCheck_->isChecked();
    // The keyring is involved neither before nor after, so the dialog commits at once without
    // becoming busy.
    if (!inKeyring && !PasswordInKeyring_) {
        CommitAndClose(userId, password, false, std::nullopt);
        return;
    }
    SetBusy(true);
    if (inKeyring) {
        const bool sameEntry =
            PasswordInKeyring_ && Keyring_.AccountName(UserId_) == Keyring_.AccountName(userId);
        // The former member's entry would only keep a stale password.
        std::optional<std::string> formerEntry;
        if (PasswordInKeyring_ && !sameEntry) formerEntry = UserId_;
        // The entry already holds this password, so no write is needed. This also keeps an empty
        // password that could not be read from overwriting the entry.
        if (sameEntry && password == Password_) {
            CommitAndClose(userId, password, true, std::nullopt);
            return;
        }
        // The entry is written before the settings are stored, so the settings never name the
        // keyring when the write has failed. The former member's entry is removed only after the
        // commit.
        Keyring_.Write(userId, password, this, [=, this](const std::optional<KeyringError>& error) {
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
    Keyring_.Read(UserId_, this, [=, this](const core::Result<std::string, KeyringError>& stored) {
        WhenEnabled([=, this] {
            // NotFound is let through: there is no entry to bring back, and the edit's text is
            // used.
            if (!stored && stored.error().failure != core::KeyringFailure::NotFound) {
                Refuse(KeyringFailureText(KeyringAction::Remove, stored.error()));
                return;
            }
            // With an empty edit and "abc" in the keyring, "abc" goes to the file; with "xyz" in
            // the edit, "xyz" does.
            CommitAndClose(userId, password.empty() && stored ? *stored : password, false, UserId_);
        });
    });
}

// Esc and the window's close button arrive here as well, so disabling the cancel button alone
// would not be enough.
void CRakutenUserInfoDialog::reject() {
    // The keyring's answer is on its way; it ends the dialog one way or the other.
    if (!Busy_) QDialog::reject();
}

// Stores first and removes the old entry last, so a failed store leaves the password where it was.
// removeEntryOf is a copy because callers pass UserId_, which is overwritten before Remove uses
// it.
void CRakutenUserInfoDialog::CommitAndClose(const std::string& userId, const std::string& password,
                                            bool inKeyring, std::optional<std::string> removeEntryOf) {
    // Worked out before PasswordInKeyring_ takes its new value below.
    const bool movingBack = PasswordInKeyring_ && !inKeyring;
    if (const core::MaybeError error = Commit_(userId, password, inKeyring)) {
        Refuse(QStringLiteral("設定ファイルを保存できませんでした。") +
               (movingBack ? QStringLiteral("パスワードはキーリングに残したままです。")
                           : QStringLiteral("設定は変更していません。")) +
               QStringLiteral("\n(") + QString::fromStdString(error->reason) + QLatin1Char(')'));
        return;
    }
    UserId_ = userId;
    Password_ = password;
    PasswordInKeyring_ = inKeyring;
    if (!removeEntryOf) {
        SetBusy(false);
        QDialog::accept();
        return;
    }
    SetBusy(true);
    // The settings are stored by now, so the dialog closes as accepted even if the removal fails.
    Keyring_.Remove(*removeEntryOf, this, [this, movingBack](const std::optional<KeyringError>& error) {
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
    // A repeated SetBusy(true), as accept followed by CommitAndClose makes, must stop here: it
    // would save the already disabled state of OK and leave the button disabled for good.
    if (busy == Busy_) return;
    Busy_ = busy;
    if (busy) OkEnabled_ = Ok_->isEnabled();
    for (QWidget* control :
         std::initializer_list<QWidget*>{UserIdEdit_, PasswordEdit_, KeyringCheck_, Cancel_})
        control->setEnabled(!busy);
    Ok_->setEnabled(!busy && OkEnabled_);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Runs step at once, or keeps it until changeEvent sees the dialog enabled again. There is one
// place for a held step, and a newer one would replace it; the busy state keeps a second accept
// from starting meanwhile.
void CRakutenUserInfoDialog::WhenEnabled(std::function<void()> step) {
    if (isEnabled()) {
        step();
        return;
    }
    WhenEnabled_ = std::move(step);
}

void CRakutenUserInfoDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The place is emptied before the step runs, since the step may open a message box or leave a
    // new step to hold.
    if (event->type() == QEvent::EnabledChange && isEnabled() && WhenEnabled_)
        std::exchange(WhenEnabled_, {})();
}

// The commit changes settings in place, because store takes no arguments, and puts all three
// values back if store reports an error.
bool RunUserInfoDialog(QWidget* mainWindow, core::AppSettings& settings, const PasswordKeyring& keyring,
                       const std::function<core::MaybeError()>& store) {
    const auto commit = [&](const std::string& userId, const std::string& password,
                            bool inKeyring) -> core::MaybeError {
        // Copies, not references: they have to survive the assignments below.
        const std::tuple before{settings.UserID, settings.Password, settings.PasswordInKeyring};
        settings.UserID = userId;
        settings.Password = password;
        settings.PasswordInKeyring = inKeyring ? 1 : 0;
        core::MaybeError error = store();
        if (error) std::tie(settings.UserID, settings.Password, settings.PasswordInKeyring) = before;
        return error;
    };
    CRakutenUserInfoDialog dialog(settings.UserID, settings.Password, settings.PasswordInKeyring != 0,
                                  keyring, commit, mainWindow);
    // The dialog is accepted only after a successful commit, so true means the settings were
    // stored.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kiboro
