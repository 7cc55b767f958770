/*
 * Runs an order in a modal window that lives on the stack of RunOrderWindow, and copies the
 * outcome out before the window goes. Current_ points at that window while it runs, so CancelAll,
 * called from within the nested event loop, can reach it. The clock measurement runs apart from
 * this: it is started, then polled until it has an answer.
 */
#include "order/QtOrderRunner.h"

#include "net/BackgroundClockMeasurement.h"
#include "order/RunReceiptRecorder.h"

namespace kiboro::order {

QtOrderRunner::QtOrderRunner(OrderWindowContext context, QObject* parent)
    : QObject(parent), Context_(std::move(context)) {}

core::OrderRunResult QtOrderRunner::RunOrderWindow(const core::OrderHandOver& handOver) {
    CAutoOrderDialog dialog(Context_, handOver);

    const QPointer<QWidget> owner = Owner_;
    if (owner) owner->setEnabled(false);
    Current_ = &dialog;
    emit OrderWindowOpened(&dialog);
    // A CancelAll made before Current_ was set had no window to end; the flag, which is not
    // cleared again, applies it here.
    if (Cancelled_) dialog.Cancel();
    dialog.DoModal();
    Current_ = nullptr;
    if (owner) owner->setEnabled(true);
    return core::OrderRunResult{dialog.OrderResult, dialog.WindowRect, dialog.RunReceipt};
}

void QtOrderRunner::RecordWithoutRun(const core::OrderItem& entry, std::string_view reason) {
    if (Context_.receiptFolder.empty()) return;
    core::OrderHandOver handOver;
    handOver.Order = entry;
    const SystemPreciseClock clock;
    const RunReceiptRecorder recorder(handOver, clock);
    // The entry's status already says why; a receipt that cannot be written changes nothing more.
    (void)core::SaveReceipt(Context_.receiptFolder,
                            recorder.Finish(core::OrderOutcome::NotCommitted, reason, 0), std::nullopt);
}

void QtOrderRunner::StartClockMeasurement() {
    Measurement_ = net::BackgroundClockMeasurement::Start(Context_.endpoints.TimeServer);
}

std::optional<core::Result<core::ReceiptClock>> QtOrderRunner::TakeClockMeasurement() {
    if (!Measurement_) return std::nullopt;
    std::optional<core::Result<core::ReceiptClock>> result = Measurement_->Take();
    // Dropped once its result is handed over, so a measurement is delivered a single time.
    if (result) Measurement_.reset();
    return result;
}

void QtOrderRunner::CancelAll() {
    Cancelled_ = true;
    if (Current_) Current_->Cancel();
}

}  // namespace kiboro::order
