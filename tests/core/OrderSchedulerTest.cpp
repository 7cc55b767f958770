// The scheduler's polls, hand-over and outcomes, with a fake clock, timers, window and order window.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/OrderScheduler.h"

namespace kiboro::core {
namespace {

struct FakeClock final : Clock {
    std::int64_t now = 1'800'000'000;
    std::int64_t Now() const override { return now; }
};

struct Recorder final : SchedulerHost, TimerControl, OrderRunner, ClockMeasurer {
    std::vector<std::string> events;
    bool minimized = false;
    std::vector<OrderHandOver> handOvers;
    OrderRunResult nextResult;
    std::function<void()> duringRun;
    std::function<void()> onStore;

    void SetRowStatus(int slot) override { events.push_back("row " + std::to_string(slot)); }
    void StoreFull() override {
        events.push_back("store");
        if (onStore) onStore();
    }
    bool MainWindowMinimized() const override { return minimized; }
    void SetToolWindowStyle(bool on) override { events.push_back(on ? "toolwindow on" : "toolwindow off"); }
    void SetCaption(const std::string& caption) override { events.push_back("caption " + caption); }
    void StartTimer(int id, int ms) override {
        events.push_back("start " + std::to_string(id) + " " + std::to_string(ms));
    }
    void StopTimer(int id) override { events.push_back("stop " + std::to_string(id)); }
    void OnOrderInterrupted(int slot) override { events.push_back("interrupted " + std::to_string(slot)); }
    std::vector<std::string> withoutRun;  // "ID reason", per receipt asked for
    void RecordWithoutRun(const OrderItem& entry, std::string_view reason) override {
        withoutRun.push_back(entry.ID + " " + std::string(reason));
    }
    OrderRunResult RunOrderWindow(const OrderHandOver& handOver) override {
        events.push_back("run");
        handOvers.push_back(handOver);
        if (duringRun) duringRun();
        return nextResult;
    }

    // Clock measurements: the nth (from 0) ends as answer(n) once busyTakes more looks at it saw it
    // still on its way.
    const FakeClock* clock = nullptr;
    std::vector<std::int64_t> measurementStarts;  // by the PC's clock
    std::function<Result<ReceiptClock>(int n)> answer = [](int) { return Error{"no answer"}; };
    int busyTakes = 0;
    bool measuring = false;
    int takesLeft = 0;
    void StartClockMeasurement() override {
        EXPECT_FALSE(measuring) << "a measurement started over another";
        measurementStarts.push_back(clock->now);
        measuring = true;
        takesLeft = busyTakes;
    }
    std::optional<Result<ReceiptClock>> TakeClockMeasurement() override {
        if (!measuring || takesLeft-- > 0) return std::nullopt;
        measuring = false;
        return answer(static_cast<int>(measurementStarts.size()) - 1);
    }
};

OrderItem Entry(const std::string& id, std::int64_t orderTime) {
    OrderItem item;
    item.ID = id;
    item.URL = "http://item.localhost:8123/sim-shop/" + id + "/";
    item.OrderTime = orderTime;
    item.OrderCnt = 2;
    item.OptionCount = 1;
    item.Options[0] = ItemOption{"select", "color", "red", {}, {}};
    return item;
}

class OrderSchedulerTest : public ::testing::Test {
  protected:
    OrderSchedulerTest() {
        Settings_.UserID = "member";
        Settings_.Password = "pw";
        Settings_.ShowOrderWindow = 1;
        Settings_.UseQuickOrder = 0;
        Settings_.AutoOrderSelectPaymentNo = 2;
        Settings_.AutoOrderSelectDeliveryNo = 3;
        Settings_.OrderWindowRect = Rect{10, 20, 500, 400};
        Rec_.clock = &Clock_;
    }
    void Poll() {
        Rec_.events.clear();
        Scheduler_.OnTimer(kScheduleTimer);
    }

    FakeClock Clock_;
    OrderTable Table_;
    AppSettings Settings_;
    Recorder Rec_;
    OrderScheduler Scheduler_{Table_, Settings_, Clock_, Rec_, Rec_, Rec_, Rec_};
};

struct DueCase {
    const char* name;
    std::int64_t ahead;  // OrderTime - now
    bool started;
};

class DueWindow : public OrderSchedulerTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueWindow, StartsOnlyWithinTheNext30Seconds) {
    Table_.AddItem(Entry("a", Clock_.now + GetParam().ahead));
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), GetParam().started ? 1u : 0u);
    EXPECT_EQ(Table_.Item(0).Started, GetParam().started ? 1 : 0);
    if (!GetParam().started) {
        EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "start 1 100"}));
        EXPECT_EQ(Table_.Item(0).Status, "");
    }
    EXPECT_TRUE(Rec_.measurementStarts.empty()) << "measured without the clock correction";
}

INSTANTIATE_TEST_SUITE_P(Rows, DueWindow,
                         ::testing::Values(DueCase{"Now", 0, true}, DueCase{"In29Seconds", 29, true},
                                           DueCase{"In30Seconds", 30, false},
                                           DueCase{"OneSecondAgo", -1, false}),
                         [](const ::testing::TestParamInfo<DueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OrderSchedulerTest, OrderIn30SecondsStartsOneSecondLater) {
    Table_.AddItem(Entry("a", Clock_.now + 30));
    Poll();
    EXPECT_TRUE(Rec_.handOvers.empty());
    Clock_.now += 1;
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), 1u);
}

TEST_F(OrderSchedulerTest, SuccessfulOrderIsHandedOverStoredAndPollingResumes) {
    Table_.AddItem(Entry("a", Clock_.now + 10));
    Table_.AddItem(Entry("b", Clock_.now + 100));
    Rec_.nextResult = OrderRunResult{OrderOutcome::Committed, Rect{30, 40, 700, 600}, std::nullopt};
    Settings_.ClockCorrection = 1;
    Rec_.answer = [](int) { return ReceiptClock{"time.localhost:123", 0.25, 0.002}; };
    Poll();  // measures the clock first
    EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "start 1 100"}));
    Poll();

    EXPECT_EQ(Rec_.events,
              (std::vector<std::string>{"stop 1", "row 0", "store", "run", "row 0", "store", "start 1 100"}));
    ASSERT_EQ(Rec_.handOvers.size(), 1u);
    const OrderHandOver& h = Rec_.handOvers[0];
    EXPECT_EQ(h.Order.ID, "a");
    EXPECT_EQ(h.Order.OrderCnt, 2);
    EXPECT_EQ(h.Order.Options[0].Value, "red");
    EXPECT_EQ(h.Order.Status, std::string(kStatusStarted));
    EXPECT_EQ(h.Settings.UserID, "member");
    EXPECT_EQ(h.Settings.Password, "pw");
    EXPECT_EQ(h.Settings.ShowOrderWindow, 1);
    EXPECT_EQ(h.Settings.UseQuickOrder, 0);
    EXPECT_EQ(h.Settings.AutoOrderSelectPaymentNo, 2);
    EXPECT_EQ(h.Settings.AutoOrderSelectDeliveryNo, 3);
    EXPECT_EQ(h.Settings.OrderWindowRect, (Rect{10, 20, 500, 400}));
    EXPECT_EQ(h.Settings.ClockCorrection, 1);
    ASSERT_TRUE(h.MeasuredClock && h.MeasuredClock->clock);
    EXPECT_TRUE(h.MeasuredClock->applied);
    EXPECT_EQ(h.MeasuredClock->clock->offset, 0.25);

    EXPECT_EQ(Table_.Item(0).Status, OrderScheduler::ResultStatus(OrderOutcome::Committed));
    EXPECT_EQ(Table_.Item(0).Started, 1);
    EXPECT_EQ(Settings_.OrderWindowRect, (Rect{30, 40, 700, 600}));

    // Started entries are never due again; the second one runs when its time comes.
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), 1u);
    Clock_.now += 80;
    Poll();
    ASSERT_EQ(Rec_.handOvers.size(), 2u);
    EXPECT_EQ(Rec_.handOvers[1].Order.ID, "b");
    EXPECT_EQ(Rec_.handOvers[1].Settings.OrderWindowRect, (Rect{30, 40, 700, 600}));
}

// ---- the clock correction ---------------------------------------------------------------------

// The time server's clock runs offset seconds ahead of the PC's (negative: behind); an order is due
// at T, 100 s ahead by the server's clock. Polled once a second, the order must fall due when the
// clock it goes by reads T - 29: the server's when its offset is applied, else the PC's.
struct CorrectionCase {
    const char* name;
    std::int64_t offset;  // server minus PC, seconds
    enum { Answers, AnswersOnce, Silent } server;
    bool byServer;        // the offset is applied
    const char* problem;  // part of the hand-over's reason for not applying it
};

class ClockCorrection : public OrderSchedulerTest, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(ClockCorrection, OrderFallsDueByTheClockItGoesBy) {
    const CorrectionCase& c = GetParam();
    Settings_.ClockCorrection = 1;
    Rec_.busyTakes = 2;  // each measurement is on its way for three polls
    Rec_.answer = [&c](int n) -> Result<ReceiptClock> {
        if (c.server == CorrectionCase::Silent || (c.server == CorrectionCase::AnswersOnce && n > 0))
            return Error{"no answer"};
        return ReceiptClock{"time.localhost:123", static_cast<double>(c.offset) + 0.4, 0.002};
    };
    const std::int64_t orderTime = Clock_.now + c.offset + 100;
    Table_.AddItem(Entry("a", orderTime));
    for (int poll = 0; poll < 5000; ++poll, ++Clock_.now) {
        Poll();
        if (!Rec_.handOvers.empty()) break;
    }

    ASSERT_EQ(Rec_.handOvers.size(), 1u);
    const std::int64_t dueBy = c.byServer ? Clock_.now + c.offset : Clock_.now;
    EXPECT_EQ(dueBy, orderTime - 29) << "fell due " << orderTime - dueBy << " s before its second";
    const std::optional<ClockReading>& reading = Rec_.handOvers[0].MeasuredClock;
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->applied, c.byServer);
    EXPECT_EQ(reading->clock.has_value(), c.server != CorrectionCase::Silent);
    if (reading->clock) {
        EXPECT_EQ(reading->clock->offset, static_cast<double>(c.offset) + 0.4);
    }
    EXPECT_NE(reading->problem.find(c.problem), std::string::npos) << reading->problem;

    const std::vector<std::int64_t>& starts = Rec_.measurementStarts;
    ASSERT_FALSE(starts.empty());
    // An order that may be a minute away by a clock up to the limit off is measured for at once.
    const std::int64_t pcStart = orderTime - c.offset - 100;
    const auto horizon = static_cast<std::int64_t>(kClockCorrectionLimitSeconds) + ServerClock::kLeadSeconds;
    EXPECT_EQ(starts[0], std::max(pcStart, orderTime - horizon));
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], ServerClock::kRetrySeconds) << "measurement " << i;
    if (c.byServer) {
        EXPECT_NE(std::find(starts.begin(), starts.end(), orderTime - 60 - c.offset), starts.end())
            << "not measured again a minute before the second";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClockCorrection,
    ::testing::Values(
        CorrectionCase{"PcAhead25s", -25, CorrectionCase::Answers, true, ""},
        CorrectionCase{"PcAhead15s", -15, CorrectionCase::Answers, true, ""},
        CorrectionCase{"PcOnTime", 0, CorrectionCase::Answers, true, ""},
        CorrectionCase{"PcBehind5s", 5, CorrectionCase::Answers, true, ""},
        CorrectionCase{"PcBehind5Minutes", 300, CorrectionCase::Answers, true, ""},
        CorrectionCase{"PcAheadAlmost10Minutes", -600, CorrectionCase::Answers, true, ""},
        // The earlier measurement still goes when the one a minute before the second fails.
        CorrectionCase{"PcAhead25sAndTheLastMeasurementsFail", -25, CorrectionCase::AnswersOnce, true, ""},
        CorrectionCase{"BeyondTheLimitByTheServersAnswer", 600, CorrectionCase::Answers, false,
                       "the offset of +600.400 s lies beyond the 600 s the clock correction accepts"},
        CorrectionCase{"PcAnHourBehind", 3600, CorrectionCase::Answers, false, "+3600.400 s lies beyond"},
        CorrectionCase{"SilentServer", -25, CorrectionCase::Silent, false, "no answer"}),
    [](const ::testing::TestParamInfo<CorrectionCase>& info) { return std::string(info.param.name); });

// The poll never waits for a measurement: while the first one is on its way, each poll re-arms
// itself, and the order this PC's clock already calls due waits for the clock it goes by.
TEST_F(OrderSchedulerTest, MeasurementOnItsWayHoldsTheOrderWithoutWaiting) {
    Settings_.ClockCorrection = 1;
    Rec_.busyTakes = 3;
    Rec_.answer = [](int) { return ReceiptClock{"time.localhost:123", -15.0, 0.002}; };
    const std::int64_t orderTime = Clock_.now + 25;  // by the server's clock 40 s ahead
    Table_.AddItem(Entry("a", orderTime));
    for (int poll = 0; poll < 5; ++poll) {
        Poll();
        EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "start 1 100"})) << "poll " << poll;
    }
    EXPECT_EQ(Rec_.measurementStarts.size(), 1u);
    Clock_.now = orderTime + 15 - 30;
    Poll();
    EXPECT_TRUE(Rec_.handOvers.empty()) << "due 30 s before the server's second";
    Clock_.now += 1;
    Poll();
    ASSERT_EQ(Rec_.handOvers.size(), 1u);
    EXPECT_TRUE(Rec_.handOvers[0].MeasuredClock->applied);
}

TEST_F(OrderSchedulerTest, StatusTextsAreTheSystemsOwn) {
    EXPECT_EQ(OrderScheduler::ResultStatus(OrderOutcome::Committed),
              "\x8e\xa9\x93\xae\x92\x8d\x95\xb6\x82\xaa\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
    EXPECT_EQ(OrderScheduler::ResultStatus(OrderOutcome::NotCommitted),
              "\x8e\xa9\x93\xae\x92\x8d\x95\xb6\x82\xaa\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
}

// What the file says while the order window is open is all that a kiboro started after a kill
// knows of the run.
TEST_F(OrderSchedulerTest, StartedStatusIsStoredBeforeTheOrderWindowOpens) {
    Table_.AddItem(Entry("a", Clock_.now + 5));
    // The status each store wrote, and whether the order counted as running then.
    std::vector<std::pair<std::string, bool>> stored;
    Rec_.onStore = [&] { stored.emplace_back(Table_.Item(0).Status, Scheduler_.OrderRunning()); };
    Rec_.duringRun = [&] { EXPECT_EQ(stored.size(), 1u); };
    Poll();
    // Running from that store on: the sleep inhibitor, which follows every store, is not let go.
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, bool>>{
                          {std::string(kStatusStarted), true},
                          {OrderScheduler::ResultStatus(OrderOutcome::NotCommitted), false}}));
}

struct RestartCase {
    const char* name;
    std::string status;  // as the file holds it at the start
    std::int64_t ahead;  // OrderTime - now
    bool interrupted;    // given its own outcome by the first poll
    bool runs;           // run by the first poll
};

class Restart : public OrderSchedulerTest, public ::testing::WithParamInterface<RestartCase> {};

// A kiboro killed during a run leaves the entry's status "started"; Started itself is not stored.
TEST_P(Restart, ARunThatKiboroEndedDuringIsNeverRunAgainOnceItsSecondHasCome) {
    const RestartCase& c = GetParam();
    OrderItem entry = Entry("a", Clock_.now + c.ahead);
    entry.Status = c.status;
    Table_.AddItem(entry);

    // The first poll, at once after the start.
    Poll();
    if (c.interrupted) {
        EXPECT_EQ(Rec_.events,
                  (std::vector<std::string>{"stop 1", "row 0", "interrupted 0", "store", "start 1 100"}));
        EXPECT_EQ(Table_.Item(0).Status, std::string(kStatusInterrupted));
        EXPECT_EQ(Table_.Item(0).Started, 1);
        EXPECT_EQ(Rec_.withoutRun, std::vector<std::string>{"a interrupted"});
    } else {
        EXPECT_EQ(std::count(Rec_.events.begin(), Rec_.events.end(), "interrupted 0"), 0);
        EXPECT_EQ(Table_.Item(0).Status,
                  c.runs ? OrderScheduler::ResultStatus(OrderOutcome::NotCommitted) : c.status);
    }
    for (int poll = 0; poll < 3; ++poll) Poll();
    Clock_.now += 60;  // every second has passed
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(Rec_.withoutRun.size(), c.interrupted ? 1u : 0u) << "told once";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Restart,
    ::testing::Values(
        RestartCase{"StartedAndItsSecondHasPassed", std::string(kStatusStarted), -5, true, false},
        // The form goes at the very start of the order second.
        RestartCase{"StartedAndWithinItsSecond", std::string(kStatusStarted), 0, true, false},
        // Ended before the form was sent: the order has not gone out.
        RestartCase{"StartedAndItsSecondToCome", std::string(kStatusStarted), 10, false, true},
        RestartCase{"AnOutcomeStoredBefore", OrderScheduler::ResultStatus(OrderOutcome::NotCommitted), -5,
                    false, false},
        RestartCase{"InterruptedBefore", std::string(kStatusInterrupted), -5, false, false},
        RestartCase{"NeverStarted", "", 10, false, true},
        // What a check before the second wrote is no trace of a run: the order runs as scheduled.
        RestartCase{"ACheckFoundAProblem", std::string(kStatusCheckPrefix) + "problem", 10, false, true},
        RestartCase{"ACheckFoundAProblemAndTheSecondPassed", std::string(kStatusCheckPrefix) + "problem", -5,
                    false, false}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// With the correction the form goes by the time server's clock, which may be past the second while
// the PC's is not: the measurement decides, and the time server may be up to a second ahead of the
// floored due time.
TEST_F(OrderSchedulerTest, WithTheClockCorrectionARunLeftStartedIsJudgedByTheTimeServersClock) {
    Settings_.ClockCorrection = 1;
    Rec_.busyTakes = 1;  // on its way for two polls
    Rec_.answer = [](int) { return ReceiptClock{"time.localhost:123", 5.4, 0.002}; };
    const struct {
        const char* name;
        std::int64_t ahead;  // by the PC's clock, whose second may be anywhere in [now, now + 1)
        bool interrupted;
    } cases[] = {
        {"past by the time server's clock", 5, true},
        {"perhaps begun by the time server's clock", 6, true},
        {"to come by either clock", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderItem entry = Entry("a", Clock_.now + c.ahead);
        entry.Status = std::string(kStatusStarted);
        Table_ = OrderTable();
        Table_.AddItem(entry);
        Rec_.withoutRun.clear();
        for (int poll = 0; poll < 2; ++poll) {
            Poll();
            EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "start 1 100"})) << "measuring";
        }
        Poll();
        EXPECT_EQ(Rec_.withoutRun,
                  c.interrupted ? std::vector<std::string>{"a interrupted"} : std::vector<std::string>{});
        // Due 7 - 5 = 2 s ahead by the time server's clock: it runs.
        EXPECT_EQ(Rec_.handOvers.size(), c.interrupted ? 0u : 1u);
        Rec_.handOvers.clear();
        Clock_.now += ServerClock::kMaxAgeSeconds + 1;  // the next case measures afresh
    }
}

TEST_F(OrderSchedulerTest, MissingAccountWritesTheTextEveryPollAndStartsNothing) {
    Settings_.UserID.clear();
    Table_.AddItem(Entry("a", Clock_.now + 20));
    for (int poll = 0; poll < 3; ++poll) {
        Poll();
        EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "row 0", "store", "start 1 100"}));
    }
    EXPECT_TRUE(Rec_.handOvers.empty());
    EXPECT_EQ(Rec_.withoutRun, std::vector<std::string>{"a no account"})
        << "one receipt per entry, not per poll";
    EXPECT_EQ(Table_.Item(0).Status, std::string(kStatusNoAccount));
    EXPECT_EQ(Table_.Item(0).Started, 0);
    Clock_.now += 21;  // past: never due again
    Poll();
    EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "start 1 100"}));
}

TEST_F(OrderSchedulerTest, EmptyPasswordDoesNotStopTheOrder) {
    Settings_.Password.clear();
    Table_.AddItem(Entry("a", Clock_.now + 20));
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), 1u);
}

TEST_F(OrderSchedulerTest, MinimizedWindowGetsToolWindowStyleAroundTheOrder) {
    Rec_.minimized = true;
    Table_.AddItem(Entry("a", Clock_.now + 5));
    Poll();
    EXPECT_EQ(Rec_.events, (std::vector<std::string>{"stop 1", "toolwindow on", "row 0", "store", "run",
                                                     "row 0", "store", "toolwindow on", "start 1 100"}));
}

TEST_F(OrderSchedulerTest, PollDuringAnOrderStartsNoSecondOne) {
    Table_.AddItem(Entry("a", Clock_.now + 5));
    Table_.AddItem(Entry("b", Clock_.now + 6));
    Rec_.duringRun = [this] {
        Rec_.duringRun = nullptr;
        Scheduler_.OnTimer(kScheduleTimer);
        EXPECT_TRUE(Scheduler_.OrderRunning());
    };
    Poll();
    EXPECT_EQ(Rec_.handOvers.size(), 1u);
    EXPECT_FALSE(Scheduler_.OrderRunning());
}

TEST_F(OrderSchedulerTest, ClockTimerKeepsRunningAndShowsTitleAndTime) {
    Scheduler_.OnTimer(kClockTimer);
    ASSERT_EQ(Rec_.events.size(), 1u);  // not stopped
    EXPECT_EQ(Rec_.events[0], "caption " + std::string(kAppTitle) + " " + FormatLocalTime(Clock_.now));
}

TEST_F(OrderSchedulerTest, StartArmsPollAndClock) {
    Scheduler_.Start();
    EXPECT_EQ(Rec_.events, (std::vector<std::string>{"start 1 100", "start 10 250"}));
}

// The automatic check before the second: when it is due (AutoCheckPlan), and how the scheduler
// starts it, gives it up for an order window and writes what it found.

struct PlanCase {
    const char* name;
    std::vector<std::int64_t> ahead;  // OrderTime - now of each order, in slot order
    std::string status;               // of slot 0
    int next;                         // the slot whose check is due, -1 for none
};

class CheckPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CheckPlan, ChecksEachOrderAboutTenMinutesAheadAndNeverNearAWindow) {
    const PlanCase& c = GetParam();
    const std::int64_t now = 1'800'000'000;
    OrderTable table;
    for (std::size_t i = 0; i < c.ahead.size(); ++i)
        table.AddItem(Entry("e" + std::to_string(i), now + c.ahead[i]));
    table.Item(0).Status = c.status;
    EXPECT_EQ(AutoCheckPlan().NextCheck(table, now), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CheckPlan,
    ::testing::Values(PlanCase{"ElevenMinutesAhead", {660}, "", -1},
                      PlanCase{"TenMinutesAhead", {600}, "", 0},
                      PlanCase{"AddedFiveMinutesAhead", {300}, "", 0},
                      PlanCase{"NinetySecondsAhead", {kAutoCheckClearanceSeconds}, "", 0},
                      PlanCase{"TooNearItsWindow", {kAutoCheckClearanceSeconds - 1}, "", -1},
                      PlanCase{"AnotherOrdersWindowIsNear", {500, 60}, "", -1},
                      PlanCase{"TheFirstDueInTableOrder", {900, 400, 300}, "", 1},
                      PlanCase{"StartedByStatus", {300}, std::string(kStatusStarted), -1},
                      PlanCase{
                          "AStartedOrderIsNoWindowToKeepClearOf", {30, 300}, std::string(kStatusStarted), 1},
                      PlanCase{"AnEarlierChecksStatus", {300}, std::string(kStatusCheckPrefix) + "x", 0},
                      PlanCase{"Passed", {-1}, "", -1}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(CheckPlanMarks, AnOrderIsCheckedOnceAsItStandsAndAgainOnceChanged) {
    const std::int64_t now = 1'800'000'000;
    OrderTable table;
    table.AddItem(Entry("a", now + 300));
    AutoCheckPlan plan;
    plan.MarkChecked(table.Item(0));
    EXPECT_EQ(plan.NextCheck(table, now), -1);
    table.Item(0).Options[0].Value = "blue";
    EXPECT_EQ(plan.NextCheck(table, now), 0);
}

struct FakeChecker final : OrderChecker {
    std::vector<std::string> events;
    void StartCheck(const OrderItem& entry) override { events.push_back("check " + entry.ID); }
    void AbandonCheck() override { events.push_back("abandon"); }
};

struct CheckRecorder final : SchedulerHost {
    std::vector<std::string> events;
    void SetRowStatus(int slot) override { events.push_back("row " + std::to_string(slot)); }
    void StoreFull() override { events.push_back("store"); }
    bool MainWindowMinimized() const override { return false; }
    void SetToolWindowStyle(bool) override {}
    void SetCaption(const std::string&) override {}
    void OnOrderChecked(int slot, const std::string& problems) override {
        events.push_back("checked " + std::to_string(slot) + " [" + problems + "]");
    }
};

class AutoCheck : public OrderSchedulerTest {
  protected:
    AutoCheck() { Scheduler_.SetChecker(&Checker_); }
    void Poll() { Scheduler_.OnTimer(kScheduleTimer); }
    CheckRecorder Host_;
    FakeChecker Checker_;
    OrderScheduler Scheduler_{Table_, Settings_, Clock_, Host_, Rec_, Rec_, Rec_};
};

TEST_F(AutoCheck, AProblemGoesIntoTheStatusLineOnceAndTheRunReplacesIt) {
    Table_.AddItem(Entry("a", Clock_.now + 300));
    Poll();
    Poll();  // one check at a time
    EXPECT_EQ(Checker_.events, std::vector<std::string>{"check a"});
    EXPECT_TRUE(Scheduler_.CheckRunning());

    Scheduler_.CheckFinished("sold out");
    EXPECT_EQ(Table_.Item(0).Status, std::string(kStatusCheckPrefix) + "sold out");
    EXPECT_EQ(Host_.events, (std::vector<std::string>{"row 0", "store", "checked 0 [sold out]"}));
    Poll();
    EXPECT_EQ(Checker_.events.size(), 1u) << "checked again as it stands";

    Clock_.now += 300 - 10;
    Poll();
    ASSERT_EQ(Rec_.handOvers.size(), 1u);
    EXPECT_EQ(Table_.Item(0).Status, OrderScheduler::ResultStatus(OrderOutcome::NotCommitted));
}

TEST_F(AutoCheck, AnOrderFallingDueAbandonsTheCheckBeforeItsWindowOpens) {
    Table_.AddItem(Entry("a", Clock_.now + 300));
    Table_.AddItem(Entry("b", Clock_.now + 400));
    Poll();
    ASSERT_EQ(Checker_.events, std::vector<std::string>{"check a"});
    // b is changed to fall due at once while a's page is still being read.
    Table_.Item(1).OrderTime = Clock_.now + 20;
    Rec_.duringRun = [&] { Checker_.events.push_back("run"); };
    Poll();
    EXPECT_EQ(Checker_.events, (std::vector<std::string>{"check a", "abandon", "run"}));
    EXPECT_FALSE(Scheduler_.CheckRunning());
    Scheduler_.CheckFinished("late");  // an answer of the abandoned check, should one still come
    EXPECT_EQ(Table_.Item(0).Status, "");
}

TEST_F(AutoCheck, NoProblemTakesAnEarlierChecksStatusAwayAndLeavesOtherStatusesAlone) {
    Table_.AddItem(Entry("a", Clock_.now + 300));
    Table_.Item(0).Status = std::string(kStatusCheckPrefix) + "sold out";
    Poll();
    Scheduler_.CheckFinished("");
    EXPECT_EQ(Table_.Item(0).Status, "");
    EXPECT_EQ(Host_.events, (std::vector<std::string>{"row 0", "store", "checked 0 []"}));

    Table_.AddItem(Entry("b", Clock_.now + 400));
    Table_.Item(1).Status = "kept";
    Host_.events.clear();
    Poll();
    Scheduler_.CheckFinished("sold out");
    EXPECT_EQ(Table_.Item(1).Status, "kept");
    EXPECT_TRUE(Host_.events.empty());
}

TEST_F(AutoCheck, AFindingForAnOrderDeletedMeanwhileIsDropped) {
    Table_.AddItem(Entry("a", Clock_.now + 300));
    Poll();
    Table_.DeleteItem(0);
    Table_.AddItem(Entry("c", Clock_.now + 900));
    Scheduler_.CheckFinished("sold out");
    EXPECT_EQ(Table_.Item(0).Status, "");
    EXPECT_TRUE(Host_.events.empty());
}

}  // namespace
}  // namespace kiboro::core
