#include "order/PreciseSecondWait.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace kiboro::order {

namespace {
// Long enough that a timer firing late behind other work of the event loop (a page's snapshot
// handled just before) still lands before the boundary.
constexpr std::int64_t kFinalStretchUs = 20'000;
// The very end is spun on the clock: a sleep wakes tens of microseconds late, and on a busy
// machine up to a millisecond; these are the microseconds by which the form goes out after the
// second.
constexpr std::int64_t kSpinUs = 1000;
}  // namespace

bool PreciseSecondWait::WaitUntil(std::int64_t orderTime, const LeadAction& lead) {
    if (orderTime > std::numeric_limits<std::int64_t>::max() / 1'000'000) return false;
    const std::int64_t boundary = orderTime * 1'000'000;
    const std::int64_t leadAt = boundary - std::chrono::microseconds(lead.before).count();
    bool leadDone = !lead.run;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    while (!Aborted_) {
        std::int64_t now = Clock_.NowMicroseconds();
        if (!leadDone && now >= leadAt && now < boundary) {
            leadDone = true;
            lead.run();
            continue;  // the clock moved on meanwhile, and the run may have ended the wait
        }
        const std::int64_t remaining = boundary - now;
        if (remaining <= 0) return true;
        if (remaining <= kFinalStretchUs) {
            // The event loop's timers are only as exact as the millisecond and the dispatcher's
            // wake-up, later still while an event is being handled; the last stretch is slept,
            // then spun, holding events back for at most these 20 milliseconds.
            if (remaining > kSpinUs)
                std::this_thread::sleep_for(std::chrono::microseconds(remaining - kSpinUs));
            continue;
        }
        // Aimed at the lead action, else at the start of the final stretch; the timer never fires
        // before it.
        std::int64_t aimUs = remaining - kFinalStretchUs;
        if (!leadDone) aimUs = std::min(aimUs, leadAt - now);
        const std::int64_t ms = std::min<std::int64_t>((aimUs + 999) / 1000, std::numeric_limits<int>::max());
        fired = false;
        timer.start(static_cast<int>(ms));
        Loop_ = &loop;
        loop.exec();
        Loop_ = nullptr;
        if (!fired) break;  // Abort, or every event loop was told to end
    }
    Aborted_ = true;
    return false;
}

void PreciseSecondWait::Abort() {
    Aborted_ = true;
    if (Loop_) Loop_->quit();
}

}  // namespace kiboro::order
