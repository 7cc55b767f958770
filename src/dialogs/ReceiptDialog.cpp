#include "dialogs/ReceiptDialog.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"

namespace kiboro {
namespace {

QString U(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Milliseconds(const std::optional<double>& ms, const char* missing) {
    return ms ? U(SignedDecimal(*ms) + " ミリ秒") : U(missing);
}

// The page states of the order flow (1 item page ... 6 completion), as the user knows the pages.
std::string_view PageLabel(int state) {
    static constexpr std::string_view kLabels[] = {"商品ページ",   "買い物かご", "ログイン",
                                                   "配送・支払い", "確認",       "完了"};
    return state >= 1 && state <= 6 ? kLabels[state - 1] : std::string_view();
}

QString ClockText(const std::optional<ReceiptClock>& clock) {
    if (!clock) return U("測定できませんでした");
    std::string delay = SignedDecimal(clock->delay);  // a duration: no plus sign
    if (delay.front() == '+') delay.erase(0, 1);
    return U(clock->server + " との差 " + SignedDecimal(clock->offset) + " 秒 (往復 " + delay + " 秒)");
}

QString ResultText(const Receipt& receipt) {
    QString text = receipt.result == ReceiptResult::Success ? U("成功") : U("失敗");
    if (!receipt.reason.empty()) text += U(" (" + receipt.reason + ")");
    return text;
}

// Texts of the receipt came from pages: shown as plain text, never as markup.
QLabel* Value(QWidget* parent, int id, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetControlId(label, id);
    return label;
}

}  // namespace

ReceiptDialog::ReceiptDialog(const Receipt& receipt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(U("注文結果"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* fields = new QFormLayout;
    fields->addRow(U("商品コード"), Value(this, kId, U(receipt.id)));
    fields->addRow(U("商品ページ"), Value(this, kUrl, U(receipt.url)));
    fields->addRow(U("動作日時"), Value(this, kOrderTime, U(FormatLocalTime(receipt.orderTime))));
    fields->addRow(U("時計"), Value(this, kClock, ClockText(receipt.clock)));
    fields->addRow(U("時計の補正"), Value(this, kCorrected, receipt.corrected ? U("あり") : U("なし")));
    // An interrupted run's receipt was written at the start after the run, knowing nothing of the run
    // itself.
    const bool interrupted = receipt.reason == order::OrderScheduler::kInterruptedReason;
    fields->addRow(U("待機の終了"),
                   Value(this, kWaitReturned,
                         Milliseconds(receipt.waitReturnedMs, interrupted ? "不明" : "到達しませんでした")));
    fields->addRow(U("送信"),
                   Value(this, kSubmitted,
                         Milliseconds(receipt.submittedMs, interrupted ? "不明" : "送信しませんでした")));
    fields->addRow(U("再試行"), Value(this, kRetries, U(std::to_string(receipt.retries) + " 回")));
    fields->addRow(U("結果"), Value(this, kResult, ResultText(receipt)));
    fields->addRow(U("保存したページ"),
                   Value(this, kSavedPage, receipt.savedPage ? U(*receipt.savedPage) : U("なし")));

    auto* pages = new QTreeWidget(this);
    SetControlId(pages, kPages);
    pages->setRootIsDecorated(false);
    pages->setHeaderLabels({U("ページ"), U("時刻 (ミリ秒)"), U("アドレス")});
    for (const ReceiptPage& page : receipt.pages) {
        pages->addTopLevelItem(
            new QTreeWidgetItem({U(std::to_string(page.state) + " " + std::string(PageLabel(page.state))),
                                 U(SignedDecimal(page.ms)), U(page.url)}));
    }
    pages->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* close = new QPushButton(U("閉じる"), this);
    SetControlId(close, kIdOk);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(pages);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void ShowNewestReceipt(QWidget* mainWindow, const std::filesystem::path& folder, std::string_view id,
                       std::string_view url) {
    const std::optional<Receipt> receipt = NewestReceiptFor(folder, id, url);
    if (!receipt) {
        Tell(mainWindow, U("この商品の注文結果はまだありません。"), U("確認"));
        return;
    }
    ReceiptDialog dialog(*receipt, mainWindow);
    dialog.exec();
}

}  // namespace kiboro
