#pragma once
// The scheduler on the Qt event loop: the 100 ms poll (one-shot, re-armed by the logic), the
// 250 ms caption clock, each due order run by a QtOrderRunner, and the automatic check of each order
// before its second read by an OrderPageCheck on the event loop. The logic itself is
// OrderScheduler; the headless runner (or any window) is its SchedulerHost.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "core/OrderScheduler.h"
#include "item/OrderPageCheck.h"
#include "order/QtOrderRunner.h"

namespace kiboro::order {

class QtScheduler final : public QObject, private core::TimerControl, private core::OrderChecker {
    Q_OBJECT

  public:
    QtScheduler(core::OrderTable& table, core::AppSettings& settings, const core::Clock& clock,
                core::SchedulerHost& host, OrderWindowContext context, QObject* parent = nullptr);

    // Arms the poll and the caption clock.
    void Start();
    // Stops polling for good; an order in progress ends as a failure, which is written and stored
    // like any other outcome when its window's run returns.
    void Shutdown();

    bool OrderRunning() const { return Logic_.OrderRunning(); }
    bool CheckRunning() const { return Logic_.CheckRunning(); }
    // How the automatic check tells whether the profile of today's pages is signed in.
    void SetSignedInQuery(SignedInQuery signedIn) { SignedIn_ = std::move(signedIn); }
    QtOrderRunner& Runner() { return Runner_; }

  signals:
    // Each tick of the caption clock, after the logic has handled it; also while an order runs.
    void ClockTicked();

  private:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void StartCheck(const core::OrderItem& entry) override;
    void AbandonCheck() override;

    const core::Clock& Clock_;
    core::Endpoints Endpoints_;
    SignedInQuery SignedIn_;
    std::unique_ptr<OrderPageCheck> Check_;
    std::uint64_t Checks_ = 0;  // counts the checks started and abandoned
    QtOrderRunner Runner_;
    core::OrderScheduler Logic_;
    QTimer ScheduleTimer_;
    QTimer ClockTimer_;
    bool ShuttingDown_ = false;
};

}  // namespace kiboro::order
