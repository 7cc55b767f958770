#pragma once
// The scheduler on the Qt event loop: the 100 ms poll (one-shot, re-armed by the logic), the
// 250 ms caption clock, and each due order run in a CAutoOrderDialog. The logic itself is
// OrderScheduler; the main window or the headless runner is its SchedulerHost.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "order/AutoOrderDialog.h"
#include "order/OrderScheduler.h"

namespace kiboro::order {

class Scheduler final : public QObject, private TimerControl, private OrderRunner {
    Q_OBJECT

public:
    // parent: the main window, when there is one; it is disabled while an order runs, as the owner
    // of a modal window is, so the table cannot change under the running order.
    Scheduler(OrderTable& table, AppSettings& settings, const Clock& clock, SchedulerHost& host,
              OrderWindowContext context, QObject* parent = nullptr);
    ~Scheduler() override;

    // Arms the poll and the caption clock.
    void Start();
    // Stops polling for good; an order in progress ends as a failure, which is written and stored
    // as any other outcome before the order window's run returns.
    void Shutdown();

    bool OrderRunning() const { return Logic_.OrderRunning(); }
    OrderScheduler& Logic() { return Logic_; }

signals:
    // An order window is about to run (tests drive it from here).
    void OrderWindowOpened(CAutoOrderDialog* dialog);

private:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    OrderRunResult RunOrderWindow(const OrderHandOver& handOver) override;

    OrderWindowContext Context_;
    OrderScheduler Logic_;
    QTimer ScheduleTimer_;
    QTimer ClockTimer_;
    QPointer<CAutoOrderDialog> Current_;
    bool ShuttingDown_ = false;
};

}  // namespace kiboro::order
