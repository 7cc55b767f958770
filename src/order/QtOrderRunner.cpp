#include "order/QtOrderRunner.h"

namespace kiboro::order {

QtOrderRunner::QtOrderRunner(OrderWindowContext context, QObject* parent)
    : QObject(parent), Context_(std::move(context)) {}

OrderRunResult QtOrderRunner::RunOrderWindow(const OrderHandOver& handOver) {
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

    const QPointer<QWidget> owner = Owner_;
    if (owner) owner->setEnabled(false);
    Current_ = &dialog;
    emit OrderWindowOpened(&dialog);
    if (Cancelled_) dialog.Cancel();
    dialog.DoModal();
    Current_ = nullptr;
    if (owner) owner->setEnabled(true);
    return OrderRunResult{dialog.OrderResult, dialog.WindowRect};
}

void QtOrderRunner::CancelAll() {
    Cancelled_ = true;
    if (Current_) Current_->Cancel();
}

}  // namespace kiboro::order
