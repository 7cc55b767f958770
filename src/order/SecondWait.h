#pragma once
// The wait for the order second. The caller keeps its event loop running meanwhile (the order
// window's limit, moves, other windows), so page events may arrive during WaitUntil.

#include <chrono>
#include <cstdint>
#include <functional>

namespace kiboro::order {

// Work for the last moments before the order second, run from inside the wait once the second is
// no more than `before` ahead (at once when the wait starts later than that).
struct LeadAction {
    std::chrono::milliseconds before{0};
    std::function<void()> run;  // empty: nothing to do
};

// How long before the order second the browser opens a connection to the origin the order's first
// request goes to, so that it leaves on it at the second without a connection set-up (DNS, TCP,
// TLS: tens of milliseconds on a real network). Not much earlier: an idle connection is closed
// again by the browser after about ten seconds, by many servers after a few.
inline constexpr std::chrono::milliseconds kConnectionWarmUpLead{2000};

class SecondWait {
  public:
    virtual ~SecondWait() = default;
    // Returns at the first instant whose whole second (seconds since 1970 UTC) is no longer below
    // orderTime, never earlier, and at once when that instant has passed; lead runs on the way,
    // unless the wait ends first. False when Abort ended it.
    virtual bool WaitUntil(std::int64_t orderTime, const LeadAction& lead) = 0;
    // Ends a wait in progress; WaitUntil then returns false. A later WaitUntil returns false at once.
    virtual void Abort() = 0;
};

}  // namespace kiboro::order
