#pragma once
// The member account dialog: the marketplace member's user id and password with which orders log in,
// and whether the password is kept in the keyring rather than in the settings file.

#include <QDialog>
#include <string>

#include "core/AppSettings.h"
#include "dialogs/PasswordKeyring.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kiboro {

class CRakutenUserInfoDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kUserIdEdit = 1002;
    static constexpr int kPasswordEdit = 1003;
    static constexpr int kKeyringCheck = 1004;

    // Texts are CP932. The edits show them only when userId is not empty (a password without a user
    // id is not shown); OK starts enabled exactly when userId is not empty, and after any edit it is
    // enabled exactly when both edits hold at least one character. The keyring check box starts as
    // passwordInKeyring says; keyring is where the password is kept while it is checked.
    //
    // OK first brings the keyring in line with the check box: checked, the password is written to
    // the keyring (unless its entry holds it already) and an entry under a former member ID is
    // removed; unchecked after having been checked, the entry is removed. When the keyring cannot do
    // that, a message says why and the dialog stays open with nothing changed.
    CRakutenUserInfoDialog(std::string userId, std::string password, bool passwordInKeyring,
                           PasswordKeyring keyring, QWidget* parent = nullptr);

    // The values handed in; after OK, both edits' texts exactly as typed and the check box's state.
    const std::string& UserId() const { return userId_; }
    const std::string& Password() const { return password_; }
    bool PasswordInKeyring() const { return passwordInKeyring_; }

    void accept() override;

  private:
    void OnEditChanged();
    // The message to show when the keyring could not follow the check box; password may be filled
    // from the keyring (see the .cpp).
    std::optional<QString> ApplyKeyringChoice(const std::string& userId, std::string& password,
                                              bool inKeyring);

    std::string userId_;
    std::string password_;
    bool passwordInKeyring_;
    PasswordKeyring keyring_;
    QLineEdit* userIdEdit_;
    QLineEdit* passwordEdit_;
    QCheckBox* keyringCheck_;
    QPushButton* ok_;
};

// The main window's side of the member account command: copies UserID, Password and
// PasswordInKeyring into the dialog and runs it; on OK stores the three back. Returns whether OK
// ended the dialog; the caller then stores the settings file (SettingsOnly). On Cancel nothing
// changes. The keyring's jobs run inside the dialog's own modal loop (see PasswordKeyring.h), where
// whatever they let run could run anyway.
bool RunUserInfoDialog(QWidget* mainWindow, AppSettings& settings, const PasswordKeyring& keyring);

}  // namespace kiboro
