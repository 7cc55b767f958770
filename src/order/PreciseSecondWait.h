#pragma once
// The order-second wait of the order window: a precise timer aimed just before the boundary of the
// order second inside a nested event loop, so the window's limit, moves and page events go on
// meanwhile; the last 20 milliseconds are slept, and the last one spun on the clock. The clock
// is read again after every step and the timer re-aimed when the boundary is still ahead, so the
// wait never ends early, whatever the timer's rounding or a clock change.

#include <cstdint>

#include "order/PreciseClock.h"
#include "order/SecondWait.h"

class QEventLoop;

namespace kiboro::order {

class PreciseSecondWait final : public SecondWait {
  public:
    explicit PreciseSecondWait(const PreciseClock& clock) : Clock_(clock) {}

    // False also when the event loops are told to end (the application quits): then nothing may
    // be submitted either.
    bool WaitUntil(std::int64_t orderTime, const LeadAction& lead) override;
    void Abort() override;

  private:
    const PreciseClock& Clock_;
    QEventLoop* Loop_ = nullptr;
    bool Aborted_ = false;
};

}  // namespace kiboro::order
