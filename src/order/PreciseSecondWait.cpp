#include "order/PreciseSecondWait.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace kiboro::order {

bool PreciseSecondWait::WaitUntil(std::int64_t orderTime) {
    if (orderTime > std::numeric_limits<std::int64_t>::max() / 1'000'000) return false;
    const std::int64_t boundary = orderTime * 1'000'000;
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
        const std::int64_t remaining = boundary - Clock_.NowMicroseconds();
        if (remaining <= 0) return true;
        // Rounded up to whole milliseconds, so the timer aims at or just after the boundary.
        const std::int64_t ms = std::min<std::int64_t>((remaining + 999) / 1000, std::numeric_limits<int>::max());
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
