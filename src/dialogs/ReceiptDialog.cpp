/*
 * Turns an order receipt into a read-only dialog. Small helpers render each value as text, and the
 * constructor lays the texts out as a form, a timeline and a table. ShowNewestReceipt is the way
 * in from the main window: it looks up a receipt and either says there is none or runs the dialog
 * modally. All values are copied into widgets during construction, so the dialog keeps no
 * reference to the receipt. Timeline and table take their names from the same helpers, so an event
 * reads alike in both.
 */
#include "dialogs/ReceiptDialog.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "dialogs/ReceiptTimeline.h"
#include "qt/QtText.h"

namespace kiboro {

using core::kReceiptStepNames;
using core::Receipt;
using core::ReceiptClock;
using core::ReceiptDesign;
using core::ReceiptPage;
using core::ReceiptResult;
using core::ReceiptRetry;
using core::ReceiptStep;

namespace {

// Decodes by explicit length, because a string_view need not end in a zero byte.
QString U(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The caller supplies the UTF-8 wording for an absent time, since absence means something
// different from field to field. A time of 0 is present and is shown as a number.
QString Milliseconds(const std::optional<double>& ms, const char* missing) {
    return ms ? U(core::SignedDecimal(*ms) + " ミリ秒") : U(missing);
}

// The page states of the order flow (1 item page ... 6 completion), as the user knows the pages.
std::string_view PageLabel(int state) {
    static constexpr std::string_view kLabels[] = {"商品ページ",   "買い物かご", "ログイン",
                                                   "配送・支払い", "確認",       "完了"};
    // State 1 reads index 0 and state 6 index 5. Any other number gets an empty label, so PageText
    // still shows the bare number for it.
    return state >= 1 && state <= 6 ? kLabels[state - 1] : std::string_view();
}

// The named states of a run over app pages, as the user knows them; a name this version does not know
// is shown as it stands.
std::string_view StepLabel(std::string_view step) {
    // Paired with kReceiptStepNames by position: a step added or moved there needs the same change
    // here.
    static constexpr std::string_view kLabels[] = {"商品ページ",   "購入欄の表示", "種類の選択",
                                                   "かごへの追加", "買い物かご",   "注文内容の確認",
                                                   "注文確定",     "注文完了"};
    // Compares only the counts; the order of the two arrays has to be kept in step by hand.
    static_assert(std::size(kLabels) == std::size(kReceiptStepNames));
    const auto* name = std::find(std::begin(kReceiptStepNames), std::end(kReceiptStepNames), step);
    // An unknown name comes back as a view of the caller's own text, so it must be used while that
    // text lives. Both callers copy it at once.
    return name != std::end(kReceiptStepNames) ? kLabels[name - std::begin(kReceiptStepNames)] : step;
}

std::string PageText(const ReceiptPage& page) {
    return std::to_string(page.state) + " " + std::string(PageLabel(page.state));
}

std::string RetryText(const ReceiptRetry& retry) { return "再試行 (" + retry.reason + ")"; }

// The run around its second: its pages or steps, the wait's return, the add (the item form of a
// classic run), the final press and the start-overs.
std::vector<ReceiptTimeline::Mark> TimelineMarks(const Receipt& receipt) {
    using Kind = ReceiptTimeline::MarkKind;
    std::vector<ReceiptTimeline::Mark> marks;
    // The 3 stands for the marks that occur at most once: the wait's return, the add or the
    // submission, and the final press.
    marks.reserve(receipt.pages.size() + receipt.steps.size() + receipt.retryReasons.size() + 3);
    // The order of insertion counts only for ties: the timeline places names of equal time and
    // equal highlighting by index.
    for (const ReceiptPage& page : receipt.pages) marks.push_back({page.ms, U(PageText(page)), Kind::Page});
    for (const ReceiptStep& step : receipt.steps)
        marks.push_back({step.ms, U(StepLabel(step.step)), Kind::Page});
    if (receipt.waitReturnedMs)
        marks.push_back({*receipt.waitReturnedMs, U("待機の終了"), Kind::WaitReturned});
    // The design decides which time becomes the Added mark. Either way there is at most one, and
    // the timeline highlights it and places its name early.
    if (receipt.design == ReceiptDesign::App) {
        if (receipt.addedMs) marks.push_back({*receipt.addedMs, U("追加ボタン"), Kind::Added});
    } else if (receipt.submittedMs) {
        marks.push_back({*receipt.submittedMs, U("送信"), Kind::Added});
    }
    if (receipt.finalPressedMs)
        marks.push_back({*receipt.finalPressedMs, U("注文確定ボタン"), Kind::FinalPressed});
    for (const ReceiptRetry& retry : receipt.retryReasons)
        marks.push_back({retry.ms, U(RetryText(retry)), Kind::Retry});
    return marks;
}

// The offset keeps its sign, which tells the direction of the difference. The round trip loses a
// leading plus, so "+0.04" would read "0.04".
QString ClockText(const std::optional<ReceiptClock>& clock) {
    if (!clock) return U("測定できませんでした");
    std::string delay = core::SignedDecimal(clock->delay);  // a duration: no plus sign
    if (delay.front() == '+') delay.erase(0, 1);
    return U(clock->server + " との差 " + core::SignedDecimal(clock->offset) + " 秒 (往復 " + delay + " 秒)");
}

QString ResultText(const Receipt& receipt) {
    QString text;
    // There is no default case: a result added to the enum without a case here would leave the
    // text empty, with only the reason showing.
    switch (receipt.result) {
        case ReceiptResult::Success:
            text = U("成功");
            break;
        case ReceiptResult::Failure:
            text = U("失敗");
            break;
        case ReceiptResult::Unconfirmed:
            text = ToQString(core::kStatusUnconfirmed);  // the list's status says it so too
            break;
    }
    // An empty reason adds nothing, which avoids a trailing pair of empty brackets.
    if (!receipt.reason.empty()) text += U(" (" + receipt.reason + ")");
    return text;
}

// Texts of the receipt came from pages: shown as plain text, never as markup.
QLabel* Value(QWidget* parent, int id, const QString& text) {
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses from the content whether a text is rich text, so it has to
    // be set explicitly.
    label->setTextFormat(Qt::PlainText);
    // Lets the user select and copy a value, such as the order number or an address.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetControlId(label, id);
    return label;
}

}  // namespace

ReceiptDialog::ReceiptDialog(const core::Receipt& receipt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(U("注文結果"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* fields = new QFormLayout;
    fields->addRow(U("商品コード"), Value(this, kId, U(receipt.id)));
    fields->addRow(U("商品ページ"), Value(this, kUrl, U(receipt.url)));
    fields->addRow(U("動作日時"), Value(this, kOrderTime, U(core::FormatLocalTime(receipt.orderTime))));
    fields->addRow(U("時計"), Value(this, kClock, ClockText(receipt.clock)));
    fields->addRow(U("時計の補正"), Value(this, kCorrected, receipt.corrected ? U("あり") : U("なし")));
    // An interrupted run's receipt was written at the start after the run, knowing nothing of the run
    // itself.
    const bool interrupted = receipt.reason == core::OrderScheduler::kInterruptedReason;
    // For an interrupted run a missing time means unknown; for any other run it means the wait
    // never returned.
    fields->addRow(U("待機の終了"),
                   Value(this, kWaitReturned,
                         Milliseconds(receipt.waitReturnedMs, interrupted ? "不明" : "到達しませんでした")));
    const bool app = receipt.design == ReceiptDesign::App;
    fields->addRow(U("ページの種類"), Value(this, kDesign, app ? U("アプリのページ") : U("従来のページ")));
    // Each design shows only the presses that belong to it, so the ids of the other design's rows
    // have no widget in this dialog.
    if (app) {
        fields->addRow(U("追加ボタン"),
                       Value(this, kAdded, Milliseconds(receipt.addedMs, "押しませんでした")));
        fields->addRow(U("注文確定ボタン"),
                       Value(this, kFinalPressed, Milliseconds(receipt.finalPressedMs, "押しませんでした")));
    } else {
        fields->addRow(U("送信"),
                       Value(this, kSubmitted,
                             Milliseconds(receipt.submittedMs, interrupted ? "不明" : "送信しませんでした")));
    }
    fields->addRow(U("再試行"), Value(this, kRetries, U(std::to_string(receipt.retries) + " 回")));
    fields->addRow(U("結果"), Value(this, kResult, ResultText(receipt)));
    // This row and the next exist only when there is something to tell, so code looking up their
    // ids must expect to find nothing.
    if (receipt.orderNumber)
        fields->addRow(U("注文番号"), Value(this, kOrderNumber, U(*receipt.orderNumber)));
    if (receipt.personTookOver)
        fields->addRow(U("人の操作"), Value(this, kPersonTookOver, U("途中から人が操作しました")));
    fields->addRow(U("保存したページ"),
                   Value(this, kSavedPage, receipt.savedPage ? U(*receipt.savedPage) : U("なし")));

    auto* timeline = new ReceiptTimeline(TimelineMarks(receipt), this);
    SetControlId(timeline, kTimeline);

    auto* pages = new QTreeWidget(this);
    SetControlId(pages, kPages);
    pages->setRootIsDecorated(false);
    pages->setHeaderLabels({U("ページ"), U("時刻 (ミリ秒)"), U("アドレス")});
    const auto addRow = [pages](const std::string& name, double ms, const std::string& url) {
        // The tree takes ownership of the item.
        pages->addTopLevelItem(new QTreeWidgetItem({U(name), U(core::SignedDecimal(ms)), U(url)}));
    };
    // Rows are grouped as pages, then steps, then start-overs, not merged by time; the timeline is
    // where their sequence shows.
    for (const ReceiptPage& page : receipt.pages) addRow(PageText(page), page.ms, page.url);
    for (const ReceiptStep& step : receipt.steps)
        addRow(std::string(StepLabel(step.step)), step.ms, step.url);
    // A start-over has no address of its own, so its last column stays empty.
    for (const ReceiptRetry& retry : receipt.retryReasons) addRow(RetryText(retry), retry.ms, std::string());
    pages->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* close = new QPushButton(U("閉じる"), this);
    SetControlId(close, kIdOk);
    // Enter closes the dialog.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Installing the layout on the dialog comes first; adding the form's layout then gives that
    // one its owner too.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(timeline);
    layout->addWidget(pages);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void ShowNewestReceipt(QWidget* mainWindow, const std::filesystem::path& folder, std::string_view id,
                       std::string_view url) {
    const std::optional<core::Receipt> receipt = core::NewestReceiptFor(folder, id, url);
    if (!receipt) {
        Tell(mainWindow, U("この商品の注文結果はまだありません。"), U("確認"));
        return;
    }
    // exec() blocks until the dialog closes, so a dialog on the stack is enough.
    ReceiptDialog dialog(*receipt, mainWindow);
    dialog.exec();
}

}  // namespace kiboro
