#pragma once
// The system clock for the order-second wait, telling the test (from the event loop) when the wait
// first reads it: the item form has then been filled and the view waits.

#include <QTimer>
#include <functional>
#include <utility>

#include "order/PreciseClock.h"

namespace kiboro::test {

struct WaitSignallingClock final : order::PreciseClock {
    order::SystemPreciseClock real;
    mutable std::function<void()> onFirstRead;
    std::int64_t NowMicroseconds() const override {
        if (onFirstRead) QTimer::singleShot(0, std::exchange(onFirstRead, nullptr));
        return real.NowMicroseconds();
    }
};

}  // namespace kiboro::test
