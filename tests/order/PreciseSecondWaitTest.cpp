// The wait for the order second on the real event loop: never early, at once for a second that has
// passed, the lead action once within its lead, and a clock that lags behind the timers.

#include <gtest/gtest.h>

#include <QTimer>

#include "order/PreciseSecondWait.h"
#include "support/WaitSignallingClock.h"

namespace kiboro::test {
namespace {

TEST(PreciseSecondWait, EndsAtTheBoundaryNeverBefore) {
    const order::SystemPreciseClock clock;
    order::PreciseSecondWait wait(clock);
    const std::int64_t orderTime = clock.NowMicroseconds() / 1'000'000 + 1;
    ASSERT_TRUE(wait.WaitUntil(orderTime, {}));
    EXPECT_GE(clock.NowMicroseconds(), orderTime * 1'000'000);
}

TEST(PreciseSecondWait, PastSecondReturnsAtOnceAndAbortEndsTheWait) {
    const order::SystemPreciseClock clock;
    order::PreciseSecondWait wait(clock);
    EXPECT_TRUE(wait.WaitUntil(clock.NowMicroseconds() / 1'000'000 - 5, {}));

    // Events go on during the wait; one of them aborts it.
    bool eventDuringWait = false;
    QTimer::singleShot(50, [&] {
        eventDuringWait = true;
        wait.Abort();
    });
    EXPECT_FALSE(wait.WaitUntil(clock.NowMicroseconds() / 1'000'000 + 3600, {}));
    EXPECT_TRUE(eventDuringWait);
    EXPECT_FALSE(wait.WaitUntil(0, {})) << "an aborted wait stays aborted";
}

TEST(PreciseSecondWait, LeadActionRunsOnceWithinItsLeadAndTheWaitGoesOn) {
    const order::SystemPreciseClock clock;
    order::PreciseSecondWait wait(clock);
    std::vector<std::int64_t> runs;
    const order::LeadAction lead{std::chrono::milliseconds(300),
                                 [&] { runs.push_back(clock.NowMicroseconds()); }};
    const std::int64_t orderTime = clock.NowMicroseconds() / 1'000'000 + 2;  // 1 to 2 s ahead
    ASSERT_TRUE(wait.WaitUntil(orderTime, lead));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0], orderTime * 1'000'000 - 300'000);
    EXPECT_LT(runs[0], orderTime * 1'000'000);
    EXPECT_GE(clock.NowMicroseconds(), orderTime * 1'000'000);

    // A wait that starts within the lead runs it at once; one that starts after the second never.
    runs.clear();
    const order::LeadAction longLead{std::chrono::seconds(5),
                                     [&] { runs.push_back(clock.NowMicroseconds()); }};
    const std::int64_t start = clock.NowMicroseconds();
    ASSERT_TRUE(wait.WaitUntil(start / 1'000'000 + 1, longLead));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LT(runs[0] - start, 100'000);
    ASSERT_TRUE(wait.WaitUntil(start / 1'000'000 - 1, longLead));
    EXPECT_EQ(runs.size(), 1u);

    // The lead action may end the wait.
    const order::LeadAction abort{std::chrono::seconds(5), [&] { wait.Abort(); }};
    EXPECT_FALSE(wait.WaitUntil(clock.NowMicroseconds() / 1'000'000 + 2, abort));
}

// A clock that is behind the timer: the wait must re-aim instead of trusting the timer.
struct LaggingClock final : order::PreciseClock {
    order::SystemPreciseClock real;
    mutable int reads = 0;
    std::int64_t NowMicroseconds() const override {
        ++reads;
        return real.NowMicroseconds() -
               (reads == 2 ? 40'000 : 0);  // the read after the first timer lags 40 ms
    }
};

TEST(PreciseSecondWait, ReaimsWhenTheClockIsNotThereYet) {
    LaggingClock clock;
    order::PreciseSecondWait wait(clock);
    const std::int64_t orderTime = clock.real.NowMicroseconds() / 1'000'000 + 1;
    ASSERT_TRUE(wait.WaitUntil(orderTime, {}));
    EXPECT_GE(clock.reads, 3);
    EXPECT_GE(clock.real.NowMicroseconds(), orderTime * 1'000'000);
}

}  // namespace
}  // namespace kiboro::test
