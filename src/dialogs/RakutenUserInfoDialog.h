#pragma once
// The member account dialog: the marketplace member's user id and password with which orders log in.

#include <QDialog>
#include <string>

#include "core/AppSettings.h"

class QLineEdit;
class QPushButton;

namespace kiboro {

class CRakutenUserInfoDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kUserIdEdit = 1002;
    static constexpr int kPasswordEdit = 1003;

    // Texts are CP932. The edits show them only when userId is not empty (a password without a user
    // id is not shown); OK starts enabled exactly when userId is not empty, and after any edit it is
    // enabled exactly when both edits hold at least one character.
    CRakutenUserInfoDialog(std::string userId, std::string password, QWidget* parent = nullptr);

    // The texts handed in; after OK, both edits' texts exactly as typed.
    const std::string& UserId() const { return userId_; }
    const std::string& Password() const { return password_; }

    void accept() override;

  private:
    void OnEditChanged();

    std::string userId_;
    std::string password_;
    QLineEdit* userIdEdit_;
    QLineEdit* passwordEdit_;
    QPushButton* ok_;
};

// The main window's side of the member account command: copies UserID and Password into the dialog
// and runs it; on OK stores both back. Returns whether OK ended the dialog; the caller then stores the
// settings file (SettingsOnly). On Cancel nothing changes.
bool RunUserInfoDialog(QWidget* mainWindow, AppSettings& settings);

}  // namespace kiboro
