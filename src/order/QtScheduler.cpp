/*
 * Connects the scheduling logic to Qt: timer ticks go into Logic_, which calls back through the
 * private interfaces to arm timers and to start or abandon a page check. Due orders go to Runner_,
 * which also serves the logic as its clock measurer. After Shutdown, neither Start nor StartTimer
 * arms anything.
 */
#include "order/QtScheduler.h"

namespace kiboro::order {

// Members are initialised in the order of their declaration, so Endpoints_ is copied before the
// context is moved into Runner_; declaring it after Runner_ would copy from a moved-from object.
QtScheduler::QtScheduler(core::OrderTable& table, core::AppSettings& settings, const core::Clock& clock,
                         core::SchedulerHost& host, OrderWindowContext context, QObject* parent)
    : QObject(parent),
      Clock_(clock),
      Endpoints_(context.endpoints),
      Runner_(std::move(context)),
      Logic_(table, settings, clock, host, *this, Runner_, Runner_) {
    Runner_.SetOwner(qobject_cast<QWidget*>(parent));
    ScheduleTimer_.setSingleShot(true);
    connect(&ScheduleTimer_, &QTimer::timeout, this, [this] { Logic_.OnTimer(core::kScheduleTimer); });
    Logic_.SetChecker(this);
    connect(&ClockTimer_, &QTimer::timeout, this, [this] {
        Logic_.OnTimer(core::kClockTimer);
        emit ClockTicked();
    });
}

void QtScheduler::Start() {
    if (!ShuttingDown_) Logic_.Start();
}

void QtScheduler::Shutdown() {
    // Set first, so that a request from the logic to re-arm a timer, while the cancelled order
    // unwinds, has no effect.
    ShuttingDown_ = true;
    ScheduleTimer_.stop();
    ClockTimer_.stop();
    Check_.reset();
    Runner_.CancelAll();
}

void QtScheduler::StartTimer(int id, int periodMs) {
    if (ShuttingDown_) return;
    if (id == core::kScheduleTimer) ScheduleTimer_.start(periodMs);
    if (id == core::kClockTimer) ClockTimer_.start(periodMs);
}

void QtScheduler::StopTimer(int id) {
    if (id == core::kScheduleTimer) ScheduleTimer_.stop();
    if (id == core::kClockTimer) ClockTimer_.stop();
}

void QtScheduler::StartCheck(const core::OrderItem& entry) {
    // The callback keeps its own number. If check 1 is abandoned, the count becomes 2 and a late
    // answer carrying 1 is dropped; the next check gets 3.
    const std::uint64_t check = ++Checks_;
    Check_ = std::make_unique<OrderPageCheck>(
        entry, Endpoints_, Clock_, [this] { return SignedIn_ && SignedIn_(); },
        [this, check](const OrderFindings& findings) {
            // The answer of a check abandoned meanwhile is not the logic's to hear.
            if (check != Checks_ || !Check_) return;
            Check_.reset();  // a check may be deleted from its callback
            Logic_.CheckFinished(ProblemLine(findings));
        });
}

void QtScheduler::AbandonCheck() {
    ++Checks_;
    Check_.reset();
}

}  // namespace kiboro::order
