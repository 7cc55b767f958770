#pragma once
// Runs each due order in a CAutoOrderDialog, modally, on the Qt event loop: the OrderRunner of the
// main window and of the headless runner, and the ClockMeasurer of their scheduler, against the
// context's time server.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/OrderScheduler.h"
#include "order/AutoOrderDialog.h"

namespace kiboro::net {
class BackgroundClockMeasurement;
}

namespace kiboro::order {

class QtOrderRunner final : public QObject, public core::OrderRunner, public core::ClockMeasurer {
    Q_OBJECT

  public:
    explicit QtOrderRunner(OrderWindowContext context, QObject* parent = nullptr);

    // The main window, if any: disabled while an order runs, as the owner of a modal window is, so
    // the table cannot change under the running order.
    void SetOwner(QWidget* owner) { Owner_ = owner; }

    core::OrderRunResult RunOrderWindow(const core::OrderHandOver& handOver) override;
    // Leaves the entry's receipt in the context's receipt folder, if any.
    void RecordWithoutRun(const core::OrderItem& entry, std::string_view reason) override;

    // On a thread of its own (net::BackgroundClockMeasurement).
    void StartClockMeasurement() override;
    std::optional<core::Result<core::ReceiptClock>> TakeClockMeasurement() override;

    // Ends the order in progress as a failure (as closing its window does), and every later one
    // at once. Safe at any time, also from inside the wait for the order second.
    void CancelAll();

    bool Running() const { return !Current_.isNull(); }

  signals:
    // An order window is about to run (tests drive it from here).
    void OrderWindowOpened(kiboro::CAutoOrderDialog* dialog);

  private:
    OrderWindowContext Context_;
    QPointer<QWidget> Owner_;
    QPointer<CAutoOrderDialog> Current_;
    bool Cancelled_ = false;
    std::shared_ptr<net::BackgroundClockMeasurement> Measurement_;
};

}  // namespace kiboro::order
