#pragma once
// The member account dialog: the marketplace member's user id and password with which orders log in,
// and whether the password is kept in the keyring rather than in the settings file.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "core/AppSettings.h"
#include "core/Error.h"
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

    // Puts the three values into force: into the settings and the settings file. On failure nothing
    // may have changed.
    using Commit = std::function<core::MaybeError(const std::string& userId, const std::string& password,
                                                  bool passwordInKeyring)>;

    // Texts are CP932. The edits show them only when userId is not empty (a password without a user
    // id is not shown); OK starts enabled exactly when userId is not empty, and after any edit it is
    // enabled exactly when both edits hold at least one character. The keyring check box starts as
    // passwordInKeyring says; keyring is where the password is kept while it is checked.
    //
    // OK brings the keyring in line with the check box around commit, in the order that never leaves
    // the password in neither place: checked, the password is written to the keyring (unless its
    // entry holds it already), then committed, then an entry under a former member ID is removed;
    // unchecked after having been checked, the keyring is read (its password stands in for an empty
    // edit), then the password is committed into the file, and only then is the entry removed. When
    // the keyring or the commit fails before that, a message says why and the dialog stays open with
    // nothing changed. While the keyring works the dialog is busy (its controls disabled, the wait
    // cursor over it), and it goes on only while enabled: an order that runs meanwhile, which
    // disables the main window and so this dialog, keeps its second to itself.
    CRakutenUserInfoDialog(std::string userId, std::string password, bool passwordInKeyring,
                           PasswordKeyring keyring, Commit commit, QWidget* parent = nullptr);

    // The values handed in; after OK, both edits' texts exactly as typed (or the keyring's password)
    // and the check box's state.
    const std::string& UserId() const { return UserId_; }
    const std::string& Password() const { return Password_; }
    bool PasswordInKeyring() const { return PasswordInKeyring_; }
    bool Busy() const { return Busy_; }

    void accept() override;
    void reject() override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void OnEditChanged();
    void SetBusy(bool busy);
    // Runs step now while the dialog is enabled, else once it is enabled again.
    void WhenEnabled(std::function<void()> step);
    // Ends a failed OK: says why and leaves the dialog open, as it was.
    void Refuse(const QString& text);
    // Commits the values; then removes the entry of removeEntryOf, if any, and closes.
    void CommitAndClose(const std::string& userId, const std::string& password, bool inKeyring,
                        std::optional<std::string> removeEntryOf);

    std::string UserId_;
    std::string Password_;
    bool PasswordInKeyring_;
    PasswordKeyring Keyring_;
    Commit Commit_;
    QLineEdit* UserIdEdit_;
    QLineEdit* PasswordEdit_;
    QCheckBox* KeyringCheck_;
    QPushButton* Ok_;
    QPushButton* Cancel_;
    bool Busy_ = false;
    bool OkEnabled_ = false;  // OK's state before the dialog became busy
    std::function<void()> WhenEnabled_;
};

// The main window's side of the member account command: runs the dialog with UserID, Password and
// PasswordInKeyring; its OK puts the three into settings and stores the settings file through
// store, whose failure leaves settings as they were. Returns whether OK ended the dialog. On Cancel
// nothing changes.
bool RunUserInfoDialog(QWidget* mainWindow, core::AppSettings& settings, const PasswordKeyring& keyring,
                       const std::function<core::MaybeError()>& store);

}  // namespace kiboro
