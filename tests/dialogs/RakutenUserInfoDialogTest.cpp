#include "dialogs/RakutenUserInfoDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DialogTestSupport.h"
#include "dialogs/ControlId.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

using testing_support::WithNextModalDialog;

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
// tests/app/KeyringTest.cpp drives the ones that do against a real keyring.
const PasswordKeyring kUntouchedKeyring(std::filesystem::path("kiboro.dat"));

TEST(RakutenUserInfoDialogTest, ShowsTheControlsOfItsTemplate) {
    CRakutenUserInfoDialog dialog("", "", false, kUntouchedKeyring);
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
        CRakutenUserInfoDialog dialog("member", "secret", inKeyring, kUntouchedKeyring);
        EXPECT_EQ(KeyringCheck(&dialog)->isChecked(), inKeyring);
        EXPECT_EQ(dialog.PasswordInKeyring(), inKeyring);
    }
}

TEST(RakutenUserInfoDialogTest, WithoutAccountOkNeedsBothFields) {
    CRakutenUserInfoDialog dialog("", "", false, kUntouchedKeyring);
    dialog.show();
    EXPECT_TRUE(UserIdEdit(&dialog)->text().isEmpty());
    EXPECT_TRUE(PasswordEdit(&dialog)->text().isEmpty());
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(UserIdEdit(&dialog), QStringLiteral("member"));
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("x"));
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    QTest::keyClick(PasswordEdit(&dialog), Qt::Key_Backspace);
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("y"));
    UserIdEdit(&dialog)->clear();
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, StoredAccountIsShownMaskedWithOkEnabled) {
    CRakutenUserInfoDialog dialog("member", "secret", false, kUntouchedKeyring);
    dialog.show();
    EXPECT_EQ(UserIdEdit(&dialog)->text(), QStringLiteral("member"));
    EXPECT_EQ(PasswordEdit(&dialog)->text(), QStringLiteral("secret"));
    EXPECT_NE(PasswordEdit(&dialog)->displayText(), QStringLiteral("secret"));
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, UserIdWithEmptyPasswordOpensWithOkUntilTheFirstEdit) {
    CRakutenUserInfoDialog dialog("member", "", false, kUntouchedKeyring);
    dialog.show();
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    QTest::keyClicks(UserIdEdit(&dialog), QStringLiteral("2"));
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, PasswordWithoutUserIdIsNotShown) {
    CRakutenUserInfoDialog dialog("", "secret", false, kUntouchedKeyring);
    dialog.show();
    EXPECT_TRUE(PasswordEdit(&dialog)->text().isEmpty());
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
}

TEST(RakutenUserInfoDialogTest, OkTakesTheTextsExactlyAsTyped) {
    CRakutenUserInfoDialog dialog("", "", false, kUntouchedKeyring);
    dialog.show();
    UserIdEdit(&dialog)->insert(QStringLiteral(" 会員 "));  // key clicks carry ASCII only
    QTest::keyClicks(PasswordEdit(&dialog), QStringLiteral("p w"));
    Ok(&dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.UserId(), Utf8ToCp932(" 会員 "));
    EXPECT_EQ(dialog.Password(), "p w");
}

TEST(RunUserInfoDialogTest, OkStoresBothTextsAndCancelNothing) {
    QWidget window;
    AppSettings settings;
    settings.UserID = "old";
    settings.Password = "old-secret";

    WithNextModalDialog([](QWidget* dialog) {
        UserIdEdit(dialog)->setText(QStringLiteral("new"));
        PasswordEdit(dialog)->setText(QStringLiteral("new-secret"));
        FindControl<QPushButton>(dialog, kIdCancel)->click();
    });
    EXPECT_FALSE(RunUserInfoDialog(&window, settings, kUntouchedKeyring));
    EXPECT_EQ(settings.UserID, "old");
    EXPECT_EQ(settings.Password, "old-secret");

    WithNextModalDialog([](QWidget* dialog) {
        EXPECT_EQ(UserIdEdit(dialog)->text(), QStringLiteral("old"));
        UserIdEdit(dialog)->setText(QStringLiteral("new"));
        PasswordEdit(dialog)->setText(QStringLiteral("new-secret"));
        Ok(dialog)->click();
    });
    EXPECT_TRUE(RunUserInfoDialog(&window, settings, kUntouchedKeyring));
    EXPECT_EQ(settings.UserID, "new");
    EXPECT_EQ(settings.Password, "new-secret");
    EXPECT_EQ(settings.PasswordInKeyring, 0);
}

}  // namespace
}  // namespace kiboro
