#pragma once
// The scheduler's logic: every poll looks for the first order due within the next 30 seconds,
// stores it as started, runs it to its end in an order window, writes the outcome into the entry's
// status, updates its row and stores the settings file in full. One order at a time: while an order
// runs, no poll is armed. Time comes from an injected clock; the window, the timers and the order window are
// interfaces, so the same logic runs in the main window, headless and under test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OrderCheckPlan.h"
#include "core/OrderHandOver.h"
#include "core/OrderItem.h"
#include "core/OrderTable.h"
#include "core/Receipt.h"
#include "core/ServerClock.h"

namespace kiboro::core {

// Timer ids and periods, as the window timers had them.
inline constexpr int kScheduleTimer = 1;
inline constexpr int kClockTimer = 10;
inline constexpr int kSchedulePeriodMs = 100;
inline constexpr int kClockPeriodMs = 250;

// Status texts (CP932).
inline constexpr std::string_view kStatusStarted =
    "\x8e\xa9\x93\xae\x92\x8d\x95\xb6\x8a\x4a\x8e\x6e";                               // 自動注文開始
inline constexpr std::string_view kStatusOrder = "\x8e\xa9\x93\xae\x92\x8d\x95\xb6";  // 自動注文
inline constexpr std::string_view kStatusSucceeded =
    "\x82\xaa\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd";  // が成功しました
inline constexpr std::string_view kStatusFailed =
    "\x82\xaa\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";  // が失敗しました
// 楽天ユーザー情報が設定されていないため、注文を行いませんでした。
inline constexpr std::string_view kStatusNoAccount =
    "\x8a\x79\x93\x56\x83\x86\x81\x5b\x83\x55\x81\x5b\x8f\xee\x95\xf1\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea"
    "\x82\xc4"
    "\x82\xa2\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x92\x8d\x95\xb6\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb9"
    "\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// 注文確定ボタンを押しました（完了を確認できません）: the outcome of its own of a run that pressed the
// final button of today's checkout and saw no completion.
inline constexpr std::string_view kStatusUnconfirmed =
    "\x92\x8d\x95\xb6\x8a\x6d\x92\xe8\x83\x7b\x83\x5e\x83\x93\x82\xf0\x89\x9f\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd\x81\x69\x8a\xae\x97\xb9\x82\xf0\x8a\x6d\x94\x46\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x6a";
// The outcome of a run that kiboro's end interrupted (a kill, a crash, a power cut) before its
// outcome was stored: the order may have gone out.
// 注文の途中で終了しました（注文履歴を確認してください）
inline constexpr std::string_view kStatusInterrupted =
    "\x92\x8d\x95\xb6\x82\xcc\x93\x72\x92\x86\x82\xc5\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x69\x92\x8d\x95\xb6\x97\x9a\x97\xf0\x82\xf0\x8a\x6d\x94\x46\x82\xb5\x82\xc4\x82\xad\x82\xbe"
    "\x82\xb3\x82\xa2\x81\x6a";
// The application title, the caption before the clock: キボロ(きぼろ)です
inline constexpr std::string_view kAppTitle =
    "\x83\x4c\x83\x7b\x83\x8d\x28\x82\xab\x82\xda\x82\xeb\x29\x82\xc5\x82\xb7";

// What the caller reads back after the run.
struct OrderRunResult {
    OrderOutcome OrderResult = OrderOutcome::NotCommitted;
    Rect WindowRect;
    std::optional<Receipt> RunReceipt;  // the run's receipt, when the runner keeps them
};

// Runs one order window to its end (modally) and returns its outcome.
class OrderRunner {
  public:
    virtual ~OrderRunner() = default;
    virtual OrderRunResult RunOrderWindow(const OrderHandOver& handOver) = 0;
    // An entry that ends without a run of its own (not ordered for want of an account, or a run
    // that kiboro's end interrupted), and why (its receipt's reason). Default: nothing kept.
    virtual void RecordWithoutRun(const OrderItem& entry, std::string_view reason) {
        (void)entry;
        (void)reason;
    }
};

// The one-shot window timers the scheduler arms and stops.
class TimerControl {
  public:
    virtual ~TimerControl() = default;
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;
};

// What the scheduler needs of the main window, or of the headless runner in its place.
class SchedulerHost {
  public:
    virtual ~SchedulerHost() = default;
    // Show the entry's present Status in list row slot.
    virtual void SetRowStatus(int slot) = 0;
    // Store the settings file in full (FullRewrite).
    virtual void StoreFull() = 0;
    virtual bool MainWindowMinimized() const = 0;
    // On: no taskbar button while minimized.
    virtual void SetToolWindowStyle(bool on) = 0;
    virtual void SetCaption(const std::string& caption) = 0;

    // Progress, for the headless runner's event lines.
    virtual void OnOrderDue(int slot) { (void)slot; }
    virtual void OnOrderFinished(int slot, const OrderRunResult& result) {
        (void)slot;
        (void)result;
    }
    // Slot's run was interrupted by kiboro's end and has just been given kStatusInterrupted.
    virtual void OnOrderInterrupted(int slot) { (void)slot; }
    // The automatic check of slot found problems (its Status now tells them after
    // kStatusCheckPrefix), or none (empty).
    virtual void OnOrderChecked(int slot, const std::string& problems) {
        (void)slot;
        (void)problems;
    }
};

// Checks an order against its item page well before its second, without holding anything up: the
// outcome comes back later through OrderScheduler::CheckFinished.
class OrderChecker {
  public:
    virtual ~OrderChecker() = default;
    // Starts the check of entry (a copy is kept) and returns at once.
    virtual void StartCheck(const OrderItem& entry) = 0;
    // Ends the check running, if any; its outcome never comes.
    virtual void AbandonCheck() = 0;
};

class OrderScheduler {
  public:
    OrderScheduler(OrderTable& table, AppSettings& settings, const Clock& clock, SchedulerHost& host,
                   TimerControl& timers, OrderRunner& runner, ClockMeasurer& measurer);

    // Arms the poll and the caption clock.
    void Start();
    // One firing of timer id. Every timer but the clock is one-shot and stopped before it is handled.
    // A poll first ends each run that a kiboro before this one started and never finished (the
    // entry's stored status still says started) once its order second has come: the entry gets
    // kStatusInterrupted, a receipt and a notice, and is stored, and is never run again, since its
    // order may have gone out.
    void OnTimer(int id);
    // Runs the order of slot i to its end.
    void StartOrder(int i);

    // With a checker, each poll that finds no order due starts the automatic check that is due
    // (AutoCheckPlan), one at a time; an order falling due abandons a check still running.
    void SetChecker(OrderChecker* checker) { Checker_ = checker; }
    // The check started last has ended; problems is empty when it found none, else its sentences
    // (CP932). They go into the entry's Status after kStatusCheckPrefix, only while the entry awaits
    // its second and its Status is empty or an earlier check's; a check that finds none again takes
    // an earlier check's Status away. A status of a check is never one of a run: the run's own
    // statuses replace it.
    void CheckFinished(const std::string& problems);
    bool CheckRunning() const { return CheckingKey_.has_value(); }

    bool OrderRunning() const { return Running_; }

    // The status text written after an order window ended with orderResult.
    static std::string ResultStatus(OrderOutcome orderResult);

    // The receipt's reason for a due entry not ordered for want of an account.
    static constexpr std::string_view kNoAccountReason = "no account";
    // The receipt's reason for a run that kiboro's end interrupted.
    static constexpr std::string_view kInterruptedReason = "interrupted";

  private:
    // The time orders fall due by: with the clock correction the time server's (see ServerClock);
    // std::nullopt while it waits for its first measurement.
    std::optional<std::int64_t> DueTime();
    // lastSecondBegun: the latest order second that may have begun by the clock the form goes by.
    void EndInterruptedRuns(std::int64_t lastSecondBegun);
    void StartDueCheck(std::int64_t now);
    void AbandonCheck();

    OrderTable& Table_;
    AppSettings& Settings_;
    const Clock& Clock_;
    SchedulerHost& Host_;
    TimerControl& Timers_;
    OrderRunner& Runner_;
    ServerClock ServerClock_;
    bool Running_ = false;
    OrderChecker* Checker_ = nullptr;
    AutoCheckPlan CheckPlan_;
    std::optional<std::string> CheckingKey_;  // AutoCheckPlan::Key of the entry being checked
};

}  // namespace kiboro::core
