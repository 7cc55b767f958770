#pragma once

#include <chrono>
#include <functional>

namespace kiboro::core {

// A timer that calls back once on the thread of its event loop. The item reader arms its time limit
// with it, the order flow its pause before a restart, the settings stores their quiet delay; tests
// fire it by hand.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    // Arms the timer; a pending call is replaced.
    virtual void Start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
    // Disarms it; the callback is not called afterwards.
    virtual void Stop() = 0;
};

}  // namespace kiboro::core
