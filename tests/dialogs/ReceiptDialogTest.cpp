/*
 * Checks what the receipt dialog makes of a core::Receipt: its labelled rows, its table of pages
 * or steps, and its timeline of marks around the ordered second. Receipts are filled in by hand
 * or, for the app run, written as JSON and read back through NewestReceiptFor. The helpers find
 * controls by id and marks by label, and one of them reads the painted pixels. Times are
 * milliseconds relative to the ordered second, negative before it. The last test covers
 * ShowNewestReceipt when there is no receipt to show.
 */
#include "dialogs/ReceiptDialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "dialogs/ReceiptTimeline.h"
#include "support/JapanTimeZone.h"

namespace kiboro {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A missing control is reported with its id and gives an empty text, so the loops over rows go on
// and name each further row that fails.
QString Shown(const ReceiptDialog& dialog, int id) {
    const QLabel* label = FindControl<QLabel>(&dialog, id);
    EXPECT_NE(label, nullptr) << id;
    return label ? label->text() : QString();
}

using Mark = ReceiptTimeline::Mark;
using MarkKind = ReceiptTimeline::MarkKind;

// Hands out a changeable reference even from a const dialog, which HighlightedAt needs because
// grab() is not a const call.
ReceiptTimeline& Timeline(const ReceiptDialog& dialog) {
    ReceiptTimeline* timeline = FindControl<ReceiptTimeline>(&dialog, ReceiptDialog::kTimeline);
    EXPECT_NE(timeline, nullptr);
    return *timeline;
}

// The one mark of the timeline named label.
Mark MarkNamed(const ReceiptTimeline& timeline, const char* label) {
    // Labels are compared whole, so "注文確定" and "注文確定ボタン" are two different marks. If none matches,
    // the failure is recorded and an empty Mark returned, which lets the test carry on.
    const auto& marks = timeline.Marks();
    const auto found =
        std::find_if(marks.begin(), marks.end(), [&](const Mark& mark) { return mark.label == U(label); });
    EXPECT_NE(found, marks.end()) << label;
    return found != marks.end() ? *found : Mark{};
}

// Whether the timeline as drawn shows the highlight anywhere in the column x.
bool HighlightedAt(ReceiptTimeline& timeline, int x) {
    // Draws the widget into an image, so this tests the painting itself and not just the kinds of
    // the marks.
    const QImage image = timeline.grab().toImage();
    // x counts widget units while the image counts device pixels: at a ratio of 2, x = 100 is
    // looked up in column 200. The rows need no scaling because the loop runs over the image's own
    // height.
    const qreal scale = image.devicePixelRatio();
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(static_cast<int>(x * scale), y) == ReceiptTimeline::HighlightColor())
            return true;
    }
    return false;
}

// A folder of receipts of its own, removed at the end.
class TempReceiptFolder {
  public:
    // The random number keeps runs apart that share the temporary directory.
    TempReceiptFolder()
        : Path_(std::filesystem::temp_directory_path() /
                ("kiboro-receipt-dialog-" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(Path_);
    }
    ~TempReceiptFolder() { std::filesystem::remove_all(Path_); }
    const std::filesystem::path& Path() const { return Path_; }

  private:
    std::filesystem::path Path_;
};

TEST(ReceiptDialogTest, ShowsEveryFieldAndThePagesWithTheirTimes) {
    // The order time is 2027-01-01 00:00:00 UTC, which reads 09:00:00 in Japan. The zone is fixed
    // here so that the expected text does not depend on the machine.
    const test::JapanTimeZone zone;
    core::Receipt r;
    r.id = "shop-a:<b>1</b>";  // from a page: shown as it is, never as markup
    r.url = "https://item.localhost/shop-a/1/";
    r.orderTime = 1798761600;
    // The difference is shown to three decimals, so -0.0125 appears as -0.013 in the row below.
    r.clock = core::ReceiptClock{"ntp.localhost:123", -0.0125, 0.031};
    r.corrected = true;
    r.waitReturnedMs = 0.01;
    r.submittedMs = 0.4;
    // One page lies 30 seconds before the ordered second and one 120.5 ms after it. In the table
    // the later one gets an explicit plus sign.
    r.pages = {{1, r.url, -30000}, {2, "https://basket.localhost/cart", 120.5}};
    r.retries = 1;
    r.result = core::ReceiptResult::Success;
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
    // The text alone cannot prove this: text() returns the same string either way, while a label
    // left to detect the format could render the tags in the id.
    EXPECT_EQ(FindControl<QLabel>(&dialog, ReceiptDialog::kId)->textFormat(), Qt::PlainText);

    const QTreeWidget* pages = FindControl<QTreeWidget>(&dialog, ReceiptDialog::kPages);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->topLevelItemCount(), 2);
    EXPECT_EQ(pages->topLevelItem(0)->text(0), U("1 商品ページ"));
    EXPECT_EQ(pages->topLevelItem(0)->text(1), U("-30000"));
    EXPECT_EQ(pages->topLevelItem(1)->text(0), U("2 買い物かご"));
    EXPECT_EQ(pages->topLevelItem(1)->text(1), U("+120.5"));
    EXPECT_EQ(pages->topLevelItem(1)->text(2), U("https://basket.localhost/cart"));

    // The classic run's timeline: its pages, the wait's return and the item form, the add of this
    // design, highlighted; the axis from the first page to the last.
    const ReceiptTimeline& timeline = Timeline(dialog);
    // Two pages, the return of the wait and the submission make four marks.
    EXPECT_EQ(timeline.Marks().size(), 4u);
    EXPECT_EQ(MarkNamed(timeline, "1 商品ページ").ms, -30000);
    EXPECT_EQ(MarkNamed(timeline, "2 買い物かご").ms, 120.5);
    EXPECT_EQ(MarkNamed(timeline, "待機の終了").kind, MarkKind::WaitReturned);
    const Mark form = MarkNamed(timeline, "送信");
    EXPECT_EQ(form.kind, MarkKind::Added);
    EXPECT_EQ(form.ms, 0.4);
    EXPECT_TRUE(ReceiptTimeline::Highlighted(form.kind));
    // The earliest and latest marks set the ends here; the wait's return at 0.01 and the
    // submission at 0.4 fall between them.
    EXPECT_EQ(timeline.FirstMs(), -30000);
    EXPECT_EQ(timeline.LastMs(), 120.5);
}

// A run over app pages, as its receipt file holds it: ended with its final press unconfirmed after a
// start-over, a person having taken over.
TEST(ReceiptDialogTest, AnAppRunFromItsFileDrawnAroundTheSecond) {
    const test::JapanTimeZone zone;
    const TempReceiptFolder folder;
    const std::string url = "https://item.localhost/shop-c/3/";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back below.
    std::ofstream(folder.Path() / "receipt-20270101T000010.000000Z-000.json")
        << "{\"id\":\"shop-c:3\",\"url\":\"" << url << "\",\"orderTime\":1798761600,\"clock\":null,"
        << "\"corrected\":false,\"waitReturnedMs\":0.125,\"submittedMs\":null,\"pages\":[],\"retries\":1,"
        << "\"result\":\"unconfirmed\",\"reason\":\"no completion\",\"savedPage\":null,\"design\":\"app\","
        << "\"steps\":[{\"step\":\"buy box ready\",\"url\":\"" << url << "\",\"ms\":-100.000},"
        << "{\"step\":\"added\",\"url\":\"" << url << "\",\"ms\":40.000},"
        << "{\"step\":\"basket\",\"url\":\"https://cart.localhost/#/cart\",\"ms\":120.000},"
        << "{\"step\":\"final pressed\",\"url\":\"https://cart.localhost/#/confirm\",\"ms\":250.000},"
        << "{\"step\":\"done later\",\"url\":\"https://cart.localhost/#/x\",\"ms\":300.000}],"
        << "\"addedMs\":0.500,\"finalPressedMs\":250.000,"
        << "\"retryReasons\":[{\"ms\":20.000,\"reason\":\"sold out\"}],"
        << "\"personTookOver\":true,\"orderNumber\":\"123456-20270101-0000000001\"}\n";
    // Reading the file through the real lookup also checks that a receipt is found by its id and
    // url together with the parsing of its fields.
    const std::optional<core::Receipt> receipt = core::NewestReceiptFor(folder.Path(), "shop-c:3", url);
    ASSERT_TRUE(receipt);
    ReceiptDialog dialog(*receipt);
    // The timeline's positions and its painting are checked below, so the dialog is shown to have
    // its layout done first.
    dialog.show();

    const struct {
        int id;
        const char* text;
    } rows[] = {
        {ReceiptDialog::kDesign, "アプリのページ"},
        {ReceiptDialog::kAdded, "+0.5 ミリ秒"},
        {ReceiptDialog::kFinalPressed, "+250 ミリ秒"},
        {ReceiptDialog::kRetries, "1 回"},
        {ReceiptDialog::kResult, "注文確定ボタンを押しました（完了を確認できません） (no completion)"},
        {ReceiptDialog::kOrderNumber, "123456-20270101-0000000001"},
        {ReceiptDialog::kPersonTookOver, "途中から人が操作しました"},
    };
    for (const auto& row : rows) EXPECT_EQ(Shown(dialog, row.id), U(row.text)) << row.id;
    // The form's submission belongs to the classic pages. For an app run the row is left out
    // altogether, not shown as empty.
    EXPECT_EQ(FindControl<QLabel>(&dialog, ReceiptDialog::kSubmitted), nullptr);

    const QTreeWidget* table = FindControl<QTreeWidget>(&dialog, ReceiptDialog::kPages);
    ASSERT_NE(table, nullptr);
    // Five steps and one retry. The retry comes last although its 20 ms lie between the first step
    // at -100 and the second at 40: the table puts retries after the steps instead of sorting by
    // time.
    ASSERT_EQ(table->topLevelItemCount(), 6);
    EXPECT_EQ(table->topLevelItem(0)->text(0), U("購入欄の表示"));
    EXPECT_EQ(table->topLevelItem(0)->text(1), U("-100"));
    EXPECT_EQ(table->topLevelItem(3)->text(0), U("注文確定"));
    EXPECT_EQ(table->topLevelItem(4)->text(0), U("done later"));  // a step this version does not know
    EXPECT_EQ(table->topLevelItem(5)->text(0), U("再試行 (sold out)"));
    EXPECT_EQ(table->topLevelItem(5)->text(1), U("+20"));

    ReceiptTimeline& timeline = Timeline(dialog);
    ASSERT_GT(timeline.width(), 0);
    const Mark before = MarkNamed(timeline, "購入欄の表示");
    const Mark after = MarkNamed(timeline, "done later");
    EXPECT_EQ(before.ms, -100);
    EXPECT_EQ(after.ms, 300);
    EXPECT_EQ(timeline.FirstMs(), -100);
    EXPECT_EQ(timeline.LastMs(), 300);
    // Checks the order from left to right, not exact positions, so that margins and the width of
    // the widget may change.
    EXPECT_LT(timeline.XOf(before.ms), timeline.XOf(0));
    EXPECT_LT(timeline.XOf(0), timeline.XOf(after.ms));
    // The wait returned at 0.125 ms and has its mark although submittedMs is null; the two are
    // independent.
    EXPECT_EQ(MarkNamed(timeline, "待機の終了").kind, MarkKind::WaitReturned);
    EXPECT_EQ(MarkNamed(timeline, "再試行 (sold out)").kind, MarkKind::Retry);
    // This mark takes its time from addedMs, 0.5, and not from the step "added" at 40 ms, which is
    // an entry of its own.
    const Mark add = MarkNamed(timeline, "追加ボタン");
    EXPECT_EQ(add.kind, MarkKind::Added);
    EXPECT_EQ(add.ms, 0.5);
    const Mark final = MarkNamed(timeline, "注文確定ボタン");
    EXPECT_EQ(final.kind, MarkKind::FinalPressed);
    EXPECT_EQ(final.ms, 250);
    EXPECT_TRUE(ReceiptTimeline::Highlighted(final.kind));
    EXPECT_FALSE(ReceiptTimeline::Highlighted(before.kind));
    // The final press at 250 ms must be painted in the highlight colour and the plain step at -100
    // ms must not, which would catch a painter that ignores the kind of a mark.
    EXPECT_TRUE(HighlightedAt(timeline, timeline.XOf(final.ms)));
    EXPECT_FALSE(HighlightedAt(timeline, timeline.XOf(before.ms)));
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
        // Apart from id and reason the fields keep their defaults, so the reason alone decides
        // between "did not happen" and "unknown" in the rows for the wait and the submission.
        core::Receipt r;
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
        // Nothing to draw but the second itself, on an axis around it.
        const ReceiptTimeline& timeline = Timeline(dialog);
        EXPECT_TRUE(timeline.Marks().empty());
        // With no times to span, the axis still needs room on both sides of zero.
        EXPECT_LT(timeline.FirstMs(), 0);
        EXPECT_GT(timeline.LastMs(), 0);
    }
}

// A damaged receipt may hold any number a JSON file can: the timeline still draws, on an axis that
// holds zero, and leaves out what has no time.
TEST(ReceiptDialogTest, TheTimelineDrawsWhateverTimesAReceiptHolds) {
    // In the second case each number fits a double, but their difference of 3.4e308 does not, so a
    // width computed by plain subtraction would be infinite. In the third case the span of the
    // times is zero, which would leave nothing to divide by.
    const struct {
        const char* name;
        std::vector<double> times;
    } cases[] = {
        {"far apart", {-1e300, 1e-9}},
        {"beyond what the axis can span", {-1.7e308, 1.7e308}},
        {"all at the second", {0, 0}},
        {"unknown", {std::numeric_limits<double>::quiet_NaN(), 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::Receipt r;
        r.design = core::ReceiptDesign::App;
        for (const double ms : c.times) r.steps.push_back({"basket", "https://cart.localhost/", ms});
        // Repeats the last time as the final press, so a highlighted mark is drawn at the extreme
        // value as well.
        r.finalPressedMs = c.times.back();
        ReceiptDialog dialog(r);
        dialog.show();
        ReceiptTimeline& timeline = Timeline(dialog);
        EXPECT_FALSE(timeline.grab().isNull());
        EXPECT_LE(timeline.FirstMs(), 0);
        EXPECT_GE(timeline.LastMs(), 0);
        const int zero = timeline.XOf(0);
        // Even with times this far apart, zero has to land within the widget, its edges included.
        EXPECT_GE(zero, 0);
        EXPECT_LE(zero, timeline.width());
        // Holds for the case with both times at zero too, so the axis must be widened there to
        // keep its two ends apart.
        EXPECT_LT(timeline.XOf(timeline.FirstMs()), timeline.XOf(timeline.LastMs()));
        // In the case with NaN the first step must be missing, while the marks at 5 ms may stay.
        for (const Mark& mark : timeline.Marks()) EXPECT_TRUE(std::isfinite(mark.ms)) << mark.ms;
    }
}

TEST(ReceiptDialogTest, NoReceiptOfTheOrderIsToldInAMessage) {
    // The folder is named but not created: a missing folder has to count as having no receipt, and
    // looking into it must not create it, as the last check shows.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kiboro-receipt-dialog-" + std::to_string(std::random_device()()));
    // Drops messages left from earlier tests, so that the count of one below speaks for this call
    // alone.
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
