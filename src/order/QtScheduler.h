#pragma once
// The scheduler on the Qt event loop: the 100 ms poll (one-shot, re-armed by the logic), the
// 250 ms caption clock, and each due order run by a QtOrderRunner. The logic itself is
// OrderScheduler; the headless runner (or any window) is its SchedulerHost.

#include <QObject>
#include <QTimer>

#include "core/OrderScheduler.h"
#include "order/QtOrderRunner.h"

namespace kiboro::order {

class QtScheduler final : public QObject, private TimerControl {
    Q_OBJECT

  public:
    QtScheduler(OrderTable& table, AppSettings& settings, const Clock& clock, SchedulerHost& host,
                OrderWindowContext context, QObject* parent = nullptr);

    // Arms the poll and the caption clock.
    void Start();
    // Stops polling for good; an order in progress ends as a failure, which is written and stored
    // like any other outcome when its window's run returns.
    void Shutdown();

    bool OrderRunning() const { return Logic_.OrderRunning(); }
    QtOrderRunner& Runner() { return Runner_; }

  signals:
    // Each tick of the caption clock, after the logic has handled it; also while an order runs.
    void ClockTicked();

  private:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;

    QtOrderRunner Runner_;
    OrderScheduler Logic_;
    QTimer ScheduleTimer_;
    QTimer ClockTimer_;
    bool ShuttingDown_ = false;
};

}  // namespace kiboro::order
