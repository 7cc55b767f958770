/*
 * Checks the account dialog in two ways. The first group builds the dialog directly with a commit
 * that succeeds, edits its fields, and looks at when OK is enabled and which texts come back. The
 * second group goes through RunUserInfoDialog with a FakeStore, so that the path from the fields
 * to the store and the settings can be followed, a failing store included. There the action on the
 * dialog is queued before the call, since the call does not return until the dialog closes.
 */
#include "dialogs/RakutenUserInfoDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>

#include "DialogTestSupport.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

using testing_support::WithNextModalDialog;

// The lookup goes by control id and takes a plain QWidget, so the same helpers serve a dialog
// built in a test and the one WithNextModalDialog hands to its action.
QLineEdit* UserIdEdit(const QWidget* dialog) {
    return FindControl<QLineEdit>(dialog, CRakutenUserInfoDialog::kUserIdEdit);
}
QLineEdit* PasswordEdit(const QWidget* dialog) {
    return FindControl<QLineEdit>(dialog, CRakutenUserInfoDialog::kPasswordEdit);
}
QPushButton* Ok(const QWidget* dialog) { return FindControl<QPushButton>(dialog, kIdOk); }
QCheckBox* KeyringCheck(const QWidget* dialog) {
    return FindControl<QCheckBox>(dialog, CRakutenUserInfoDialog::kKeyringCheck);
}

// The keyring is touched only when the check box is or was checked; the cases here never do, and
// tests/desktop/KeyringTest.cpp drives the ones that do against a real keyring.
PasswordKeyring UntouchedKeyring() {
    // Naming a connection here opens none, so these tests need no session bus.
    return {std::filesystem::path("kiboro.dat"), QDBusConnection(QString())};
}

// A commit that always goes through (the dialog's own behaviour, apart from the settings file).
core::MaybeError AlwaysCommitted(const std::string&, const std::string&, bool) { return std::nullopt; }

// The settings file as the main window stores it: each store recorded, failing while told to.
struct FakeStore {
    // Counts attempts, failed ones included, because it goes up before the outcome is returned.
    int stores = 0;
    // Empty means that the store succeeds. A test can set or clear it while the dialog is open,
    // because the object is handed over with std::ref and not copied.
    core::MaybeError failure;
    core::MaybeError operator()() {
        ++stores;
        return failure;
    }
};

TEST(RakutenUserInfoDialogTest, ShowsTheControlsOfItsTemplate) {
    CRakutenUserInfoDialog dialog("", "", false, UntouchedKeyring(), AlwaysCommitted);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("楽天会員情報の設定"));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("ユーザID(&I):")));
    EXPECT_TRUE(labels.contains(QStringLiteral("パスワード(&P):")));
    EXPECT_EQ(PasswordEdit(&dialog)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(UserIdEdit(&dialog)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(FindControl<QPushButton>(&dialog, kIdCancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(KeyringCheck(&dialog)->text(), QStringLiteral("パスワードをキーリングに保存する"));
}

TEST(RakutenUserInfoDialogTest, TheKeyringCheckBoxStartsAsTheSettingsSay) {
    for (const bool inKeyring : {false, true}) {
        CRakutenUserInfoDialog dialog("member", "secret", inKeyring, UntouchedKeyring(), AlwaysCommitted);
        EXPECT_EQ(KeyringCheck(&dialog)->isChecked(), inKeyring);
        EXPECT_EQ(dialog.PasswordInKeyring(), inKeyring);
    }
}

TEST(RakutenUserInfoDialogTest, WithoutAccountOkNeedsBothFields) {
    CRakutenUserInfoDialog dialog("", "", false, UntouchedKeyring(), AlwaysCommitted);
    dialog.show();
    EXPECT_TRUE(UserIdEdit(&dialog)->text().isEmpty());
    EXPECT_TRUE(PasswordEdit(&dialog)->text().isEmpty());
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(UserIdEdit(&dialog), QStringLiteral("member"));
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("x"));
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    // Taking back the single character empties the password again, so OK has to follow edits in
    // both directions, not just the first filling of a field.
    QTest::keyClick(PasswordEdit(&dialog), Qt::Key_Backspace);
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("y"));
    // The same from the other side: the password holds "y" now, and emptying the user id alone
    // disables OK.
    UserIdEdit(&dialog)->clear();
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, StoredAccountIsShownMaskedWithOkEnabled) {
    CRakutenUserInfoDialog dialog("member", "secret", false, UntouchedKeyring(), AlwaysCommitted);
    dialog.show();
    EXPECT_EQ(UserIdEdit(&dialog)->text(), QStringLiteral("member"));
    EXPECT_EQ(PasswordEdit(&dialog)->text(), QStringLiteral("secret"));
    // text() gives the real password even in a masked field; displayText() is what a person sees.
    EXPECT_NE(PasswordEdit(&dialog)->displayText(), QStringLiteral("secret"));
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, UserIdWithEmptyPasswordOpensWithOkUntilTheFirstEdit) {
    CRakutenUserInfoDialog dialog("member", "", false, UntouchedKeyring(), AlwaysCommitted);
    dialog.show();
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    // The user id becomes "member2" and is still filled. It is the empty password that disables
    // OK, which the state at opening had let pass.
    QTest::keyClicks(UserIdEdit(&dialog), QStringLiteral("2"));
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, PasswordWithoutUserIdIsNotShown) {
    CRakutenUserInfoDialog dialog("", "secret", false, UntouchedKeyring(), AlwaysCommitted);
    dialog.show();
    EXPECT_TRUE(PasswordEdit(&dialog)->text().isEmpty());
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, OkTakesTheTextsExactlyAsTyped) {
    CRakutenUserInfoDialog dialog("", "", false, UntouchedKeyring(), AlwaysCommitted);
    dialog.show();
    UserIdEdit(&dialog)->insert(QStringLiteral(" 会員 "));  // key clicks carry ASCII only
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("p w"));
    Ok(&dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The blanks at both ends must survive, so nothing may be trimmed, and the user id comes back
    // as CP932 bytes rather than UTF-8.
    EXPECT_EQ(dialog.UserId(), Utf8ToCp932(" 会員 "));
    EXPECT_EQ(dialog.Password(), "p w");
}

TEST(RunUserInfoDialogTest, OkStoresBothTextsAndCancelNothing) {
    QWidget window;
    core::AppSettings settings;
    settings.UserID = "old";
    settings.Password = "old-secret";

    // Both fields are changed before Cancel, so the old values checked below show that the edits
    // were dropped, not that there were none.
    WithNextModalDialog([](QWidget* dialog) {
        UserIdEdit(dialog)->setText(QStringLiteral("new"));
        PasswordEdit(dialog)->setText(QStringLiteral("new-secret"));
        FindControl<QPushButton>(dialog, kIdCancel)->click();
    });
    FakeStore store;
    EXPECT_FALSE(RunUserInfoDialog(&window, settings, UntouchedKeyring(), std::ref(store)));
    EXPECT_EQ(settings.UserID, "old");
    EXPECT_EQ(settings.Password, "old-secret");

    WithNextModalDialog([](QWidget* dialog) {
        EXPECT_EQ(UserIdEdit(dialog)->text(), QStringLiteral("old"));
        UserIdEdit(dialog)->setText(QStringLiteral("new"));
        PasswordEdit(dialog)->setText(QStringLiteral("new-secret"));
        Ok(dialog)->click();
    });
    // Checked between the two runs: the cancelled one must not have reached the store, and the
    // count of 1 further down then belongs to OK alone.
    EXPECT_EQ(store.stores, 0);
    EXPECT_TRUE(RunUserInfoDialog(&window, settings, UntouchedKeyring(), std::ref(store)));
    EXPECT_EQ(settings.UserID, "new");
    EXPECT_EQ(settings.Password, "new-secret");
    EXPECT_EQ(settings.PasswordInKeyring, 0);
    EXPECT_EQ(store.stores, 1);
}

TEST(RunUserInfoDialogTest, AFailedStoreIsToldAndKeepsTheDialogOpenWithNothingChanged) {
    QWidget window;
    core::AppSettings settings;
    settings.UserID = "old";
    settings.Password = "old-secret";
    FakeStore store;
    store.failure = core::Error{"disk full"};

    // The references stay valid because settings and store outlive the RunUserInfoDialog call,
    // inside which this action runs.
    WithNextModalDialog([&](QWidget* dialog) {
        PasswordEdit(dialog)->setText(QStringLiteral("new-secret"));
        // The answer has to be set before the click, as the failure message is raised and answered
        // within it.
        SetNextAnswer(MessageButton::Ok);
        Ok(dialog)->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(settings.Password, "old-secret") << "the settings changed though the file did not";
        // The second click on the same open dialog now succeeds. That makes two attempts but one
        // message, and the password typed before the failure is the one stored.
        store.failure.reset();
        Ok(dialog)->click();
    });
    EXPECT_TRUE(RunUserInfoDialog(&window, settings, UntouchedKeyring(), std::ref(store)));
    const std::vector<AnsweredMessage> told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(
        QStringLiteral("設定ファイルを保存できませんでした。設定は変更していません。")))
        << told[0].text.toStdString();
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("disk full")));
    EXPECT_EQ(store.stores, 2);
    EXPECT_EQ(settings.Password, "new-secret");
}

}  // namespace
}  // namespace kiboro
