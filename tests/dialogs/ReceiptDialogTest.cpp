#include "dialogs/ReceiptDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>
#include <filesystem>
#include <random>

#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "support/JapanTimeZone.h"

namespace kiboro {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString Shown(const ReceiptDialog& dialog, int id) {
    const QLabel* label = FindControl<QLabel>(&dialog, id);
    EXPECT_NE(label, nullptr) << id;
    return label ? label->text() : QString();
}

TEST(ReceiptDialogTest, ShowsEveryFieldAndThePagesWithTheirTimes) {
    const test::JapanTimeZone zone;
    Receipt r;
    r.id = "shop-a:<b>1</b>";  // from a page: shown as it is, never as markup
    r.url = "https://item.localhost/shop-a/1/";
    r.orderTime = 1798761600;
    r.clock = ReceiptClock{"ntp.localhost:123", -0.0125, 0.031};
    r.corrected = true;
    r.waitReturnedMs = 0.01;
    r.submittedMs = 0.4;
    r.pages = {{1, r.url, -30000}, {2, "https://basket.localhost/cart", 120.5}};
    r.retries = 1;
    r.result = ReceiptResult::Success;
    r.savedPage = "/home/me/receipts/receipt-20270101T000003.000000Z-000.html";
    const ReceiptDialog dialog(r);

    EXPECT_EQ(dialog.windowTitle(), U("注文結果"));
    const struct {
        int id;
        const char* text;
    } rows[] = {
        {ReceiptDialog::kId, "shop-a:<b>1</b>"},
        {ReceiptDialog::kUrl, "https://item.localhost/shop-a/1/"},
        {ReceiptDialog::kOrderTime, "2027/01/01 09:00:00"},
        {ReceiptDialog::kClock, "ntp.localhost:123 との差 -0.013 秒 (往復 0.031 秒)"},
        {ReceiptDialog::kCorrected, "あり"},
        {ReceiptDialog::kWaitReturned, "+0.01 ミリ秒"},
        {ReceiptDialog::kSubmitted, "+0.4 ミリ秒"},
        {ReceiptDialog::kRetries, "1 回"},
        {ReceiptDialog::kResult, "成功"},
        {ReceiptDialog::kSavedPage, "/home/me/receipts/receipt-20270101T000003.000000Z-000.html"},
    };
    for (const auto& row : rows) EXPECT_EQ(Shown(dialog, row.id), U(row.text)) << row.id;
    EXPECT_EQ(FindControl<QLabel>(&dialog, ReceiptDialog::kId)->textFormat(), Qt::PlainText);

    const QTreeWidget* pages = FindControl<QTreeWidget>(&dialog, ReceiptDialog::kPages);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->topLevelItemCount(), 2);
    EXPECT_EQ(pages->topLevelItem(0)->text(0), U("1 商品ページ"));
    EXPECT_EQ(pages->topLevelItem(0)->text(1), U("-30000"));
    EXPECT_EQ(pages->topLevelItem(1)->text(0), U("2 買い物かご"));
    EXPECT_EQ(pages->topLevelItem(1)->text(1), U("+120.5"));
    EXPECT_EQ(pages->topLevelItem(1)->text(2), U("https://basket.localhost/cart"));
}

TEST(ReceiptDialogTest, WhatIsUnknownIsSaid) {
    // A run never started knows it sent nothing; of a run kiboro's end interrupted, the receipt written
    // at the next start knows nothing, and its form may have gone out.
    const struct {
        const char* reason;
        const char* waitReturned;
        const char* submitted;
    } cases[] = {
        {"no account", "到達しませんでした", "送信しませんでした"},
        {"interrupted", "不明", "不明"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Receipt r;
        r.id = "shop-b:2";
        r.reason = c.reason;
        const ReceiptDialog dialog(r);
        const struct {
            int id;
            QString text;
        } rows[] = {
            {ReceiptDialog::kClock, U("測定できませんでした")},
            {ReceiptDialog::kCorrected, U("なし")},
            {ReceiptDialog::kWaitReturned, U(c.waitReturned)},
            {ReceiptDialog::kSubmitted, U(c.submitted)},
            {ReceiptDialog::kResult, U("失敗 (") + U(c.reason) + U(")")},
            {ReceiptDialog::kSavedPage, U("なし")},
        };
        for (const auto& row : rows) EXPECT_EQ(Shown(dialog, row.id), row.text) << row.id;
        EXPECT_EQ(FindControl<QTreeWidget>(&dialog, ReceiptDialog::kPages)->topLevelItemCount(), 0);
    }
}

TEST(ReceiptDialogTest, NoReceiptOfTheOrderIsToldInAMessage) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kiboro-receipt-dialog-" + std::to_string(std::random_device()()));
    TakeAnsweredMessages();
    SetNextAnswer(MessageButton::Ok);
    ShowNewestReceipt(nullptr, folder, "shop-a:1", "https://item.localhost/shop-a/1/");
    const std::vector<AnsweredMessage> told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].question);
    EXPECT_EQ(told[0].text, U("この商品の注文結果はまだありません。"));
    EXPECT_EQ(told[0].caption, U("確認"));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace kiboro
