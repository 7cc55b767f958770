#include "core/OrderScheduler.h"

#include <utility>

#include "core/OrderNotice.h"

namespace kiboro::core {

OrderScheduler::OrderScheduler(OrderTable& table, AppSettings& settings, const Clock& clock,
                               SchedulerHost& host, TimerControl& timers, OrderRunner& runner,
                               ClockMeasurer& measurer)
    : Table_(table),
      Settings_(settings),
      Clock_(clock),
      Host_(host),
      Timers_(timers),
      Runner_(runner),
      ServerClock_(clock, measurer) {}

void OrderScheduler::Start() {
    Timers_.StartTimer(kScheduleTimer, kSchedulePeriodMs);
    Timers_.StartTimer(kClockTimer, kClockPeriodMs);
}

void OrderScheduler::EndInterruptedRuns(std::int64_t lastSecondBegun) {
    // Only the stored status tells of a run that an earlier kiboro started: Started lives in memory,
    // and is set for every run of this one. An entry whose second has not come yet ended before its
    // form was sent, and runs as scheduled.
    bool ended = false;
    for (int i = 0; i < Table_.UsedCount(); ++i) {
        OrderItem& entry = Table_.Item(i);
        if (entry.Started != 0 || entry.Status != kStatusStarted || entry.OrderTime > lastSecondBegun)
            continue;
        // Started: an entry within its order second would be due once more.
        entry.Started = 1;
        entry.Status = std::string(kStatusInterrupted);
        Runner_.RecordWithoutRun(entry, kInterruptedReason);
        Host_.SetRowStatus(i);
        Host_.OnOrderInterrupted(i);
        ended = true;
    }
    if (ended) Host_.StoreFull();
}

std::string OrderScheduler::ResultStatus(OrderOutcome orderResult) {
    if (orderResult == OrderOutcome::Unconfirmed) return std::string(kStatusUnconfirmed);
    return std::string(kStatusOrder) +
           std::string(orderResult == OrderOutcome::Committed ? kStatusSucceeded : kStatusFailed);
}

void OrderScheduler::OnTimer(int id) {
    if (id != kClockTimer) Timers_.StopTimer(id);
    switch (id) {
        case kScheduleTimer: {
            // A poll that arrives while an order runs (a timer event queued before the run) must
            // not start a second one.
            if (Running_) return;
            const std::optional<std::int64_t> now = DueTime();
            // The time server's clock the form goes by with the correction may be up to a second
            // ahead of the due time, which is floored so that nothing falls due early.
            if (now) EndInterruptedRuns(Settings_.ClockCorrection != 0 ? *now + 1 : *now);
            const int slot = now ? Table_.FindDueItem(*now) : -1;
            if (slot < 0) {
                if (now) StartDueCheck(*now);
                Timers_.StartTimer(kScheduleTimer, kSchedulePeriodMs);
            } else {
                // The order window has the machine to itself.
                AbandonCheck();
                StartOrder(slot);
            }
            break;
        }
        case kClockTimer:
            Host_.SetCaption(std::string(kAppTitle) + " " + FormatLocalTime(Clock_.Now()));
            break;
        default:
            break;
    }
}

std::optional<std::int64_t> OrderScheduler::DueTime() {
    if (Settings_.ClockCorrection == 0) return Clock_.Now();
    return ServerClock_.Poll(Table_);
}

void OrderScheduler::StartDueCheck(std::int64_t now) {
    if (Checker_ == nullptr || CheckRunning()) return;
    const int slot = CheckPlan_.NextCheck(Table_, now);
    if (slot < 0) return;
    const OrderItem& entry = Table_.Item(slot);
    // Marked at the start: a check abandoned or ended without an answer is not started again.
    CheckPlan_.MarkChecked(entry);
    CheckingKey_ = AutoCheckPlan::Key(entry);
    Checker_->StartCheck(entry);
}

void OrderScheduler::AbandonCheck() {
    if (!CheckRunning()) return;
    CheckingKey_.reset();
    Checker_->AbandonCheck();
}

void OrderScheduler::CheckFinished(const std::string& problems) {
    if (!CheckRunning()) return;
    const std::string key = *std::exchange(CheckingKey_, std::nullopt);
    // The entry as it was checked: the list may have changed meanwhile.
    int slot = -1;
    for (int i = 0; i < Table_.UsedCount() && slot < 0; ++i)
        if (AutoCheckPlan::Key(Table_.Item(i)) == key) slot = i;
    if (slot < 0) return;
    OrderItem& entry = Table_.Item(slot);
    if (!AwaitsItsSecond(entry, Clock_.Now())) return;
    const bool checkStatus = entry.Status.starts_with(kStatusCheckPrefix);
    if (!checkStatus && !entry.Status.empty()) return;
    const std::string status = problems.empty() ? std::string() : std::string(kStatusCheckPrefix) + problems;
    if (status != entry.Status) {
        entry.Status = status;
        Host_.SetRowStatus(slot);
        Host_.StoreFull();
    }
    Host_.OnOrderChecked(slot, problems);
}

void OrderScheduler::StartOrder(int i) {
    OrderItem& entry = Table_.Item(i);
    Host_.OnOrderDue(i);
    if (Settings_.UserID.empty()) {
        if (NoAccountNoticeDue(entry)) Runner_.RecordWithoutRun(entry, kNoAccountReason);
        // Not marked started: while the entry stays due, every poll writes this again.
        entry.Status = std::string(kStatusNoAccount);
        Host_.SetRowStatus(i);
        Host_.StoreFull();
        Timers_.StartTimer(kScheduleTimer, kSchedulePeriodMs);
        return;
    }
    if (Host_.MainWindowMinimized()) Host_.SetToolWindowStyle(true);

    entry.Started = 1;
    entry.Status = std::string(kStatusStarted);
    Host_.SetRowStatus(i);

    OrderHandOver handOver;
    ClearRecord(handOver.Order);
    MergeInto(entry, handOver.Order);
    handOver.UserID = Settings_.UserID;
    handOver.Password = Settings_.Password;
    handOver.ShowOrderWindow = Settings_.ShowOrderWindow;
    handOver.UseQuickOrder = Settings_.UseQuickOrder;
    handOver.PaymentNo = Settings_.AutoOrderSelectPaymentNo;
    handOver.DeliveryNo = Settings_.AutoOrderSelectDeliveryNo;
    handOver.WindowRect = Settings_.OrderWindowRect;
    handOver.HandOverToPerson = Settings_.HandOverToPerson != 0;
    handOver.ClockCorrection = Settings_.ClockCorrection != 0;
    if (handOver.ClockCorrection) handOver.MeasuredClock = ServerClock_.Reading();

    Running_ = true;
    // On disk before the order window opens: a kiboro that ends during the run (killed, a crash, a
    // power cut) leaves the entry marked started, and the next start does not order it again.
    Host_.StoreFull();
    const OrderRunResult result = Runner_.RunOrderWindow(handOver);
    Running_ = false;

    Settings_.OrderWindowRect = result.WindowRect;
    // The table is not changed while an order runs (the main window is disabled), so slot i is
    // still the entry that ran.
    Table_.Item(i).Status = ResultStatus(result.OrderResult);
    Host_.SetRowStatus(i);
    Host_.OnOrderFinished(i, result);
    Host_.StoreFull();
    if (Host_.MainWindowMinimized()) Host_.SetToolWindowStyle(true);
    Timers_.StartTimer(kScheduleTimer, kSchedulePeriodMs);
}

}  // namespace kiboro::core
