/*
 * Drives the scheduling logic from two Qt timers and runs its due orders in a modal dialog. The
 * logic arms and stops the timers through StartTimer and StopTimer, and calls RunOrderWindow,
 * which returns once the dialog has closed. Events still arrive meanwhile, so Shutdown can be
 * called during a run and cancels the dialog through Current_.
 */
#include "order/Scheduler.h"

#include <QWidget>

namespace kiboro::order {

Scheduler::Scheduler(OrderTable& table, AppSettings& settings, const Clock& clock, SchedulerHost& host,
                     OrderWindowContext context, QObject* parent)
    : QObject(parent), Context_(std::move(context)), Logic_(table, settings, clock, host, *this, *this) {
    // One shot, so a poll that is still running an order is not followed by another unless the
    // logic re-arms it; ClockTimer_ repeats by itself.
    ScheduleTimer_.setSingleShot(true);
    connect(&ScheduleTimer_, &QTimer::timeout, this, [this] { Logic_.OnTimer(kScheduleTimer); });
    connect(&ClockTimer_, &QTimer::timeout, this, [this] { Logic_.OnTimer(kClockTimer); });
}

Scheduler::~Scheduler() = default;

void Scheduler::Start() {
    if (!ShuttingDown_) Logic_.Start();
}

void Scheduler::Shutdown() {
    // Set before the cancel, so that the logic cannot re-arm a timer as the order ends.
    ShuttingDown_ = true;
    ScheduleTimer_.stop();
    ClockTimer_.stop();
    if (Current_) Current_->Cancel();
}

void Scheduler::StartTimer(int id, int periodMs) {
    if (ShuttingDown_) return;
    if (id == kScheduleTimer) ScheduleTimer_.start(periodMs);
    if (id == kClockTimer) ClockTimer_.start(periodMs);
}

void Scheduler::StopTimer(int id) {
    if (id == kScheduleTimer) ScheduleTimer_.stop();
    if (id == kClockTimer) ClockTimer_.stop();
}

OrderRunResult Scheduler::RunOrderWindow(const OrderHandOver& handOver) {
    CAutoOrderDialog dialog(Context_);
    ClearRecord(dialog.Order);
    MergeInto(handOver.Order, dialog.Order);
    dialog.UserID = handOver.UserID;
    dialog.Password = handOver.Password;
    dialog.ShowOrderWindow = handOver.ShowOrderWindow;
    dialog.UseQuickOrder = handOver.UseQuickOrder;
    dialog.PaymentNo = handOver.PaymentNo;
    dialog.DeliveryNo = handOver.DeliveryNo;
    dialog.WindowRect = handOver.WindowRect;

    // Guarded, because the parent may be destroyed while the dialog's event loop runs; the pointer
    // then reads null and the re-enabling is skipped.
    QPointer<QWidget> owner = qobject_cast<QWidget*>(parent());
    if (owner) owner->setEnabled(false);
    Current_ = &dialog;
    emit OrderWindowOpened(&dialog);
    // Covers a shutdown that came before Current_ was set, when there was no dialog to cancel.
    if (ShuttingDown_) dialog.Cancel();
    dialog.DoModal();
    Current_ = nullptr;
    if (owner) owner->setEnabled(true);
    return OrderRunResult{dialog.OrderResult, dialog.WindowRect};
}

}  // namespace kiboro::order
