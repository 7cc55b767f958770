#include "order/QtOrderRunner.h"

namespace kiboro::order {

QtOrderRunner::QtOrderRunner(OrderWindowContext context, QObject* parent)
    : QObject(parent), Context_(std::move(context)) {}

OrderRunResult QtOrderRunner::RunOrderWindow(const OrderHandOver& handOver) {
    CAutoOrderDialog dialog(Context_, handOver);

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
