#pragma once
// The wait for the order second. The caller keeps its event loop running meanwhile (the order
// window's limit, moves, other windows), so page events may arrive during WaitUntil.

#include <cstdint>

namespace kiboro::order {

class SecondWait {
  public:
    virtual ~SecondWait() = default;
    // Returns at the first instant whose whole second (seconds since 1970 UTC) is no longer below
    // orderTime, never earlier, and at once when that instant has passed. False when Abort ended it.
    virtual bool WaitUntil(std::int64_t orderTime) = 0;
    // Ends a wait in progress; WaitUntil then returns false. A later WaitUntil returns false at once.
    virtual void Abort() = 0;
};

}  // namespace kiboro::order
