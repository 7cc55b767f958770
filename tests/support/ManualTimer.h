/*
 * Holds the delay and callback of the latest Start and measures no time itself: only Fire runs the
 * callback, and a held callback is what counts as armed.
 */
#pragma once
// A OneShotTimer that tests fire by hand.

#include <chrono>
#include <functional>

#include "core/OneShotTimer.h"

namespace kiboro::test {

class ManualTimer : public core::OneShotTimer {
  public:
    void Start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
        Delay = delay;
        Callback = std::move(onTimeout);
    }
    void Stop() override { Callback = nullptr; }
    bool Armed() const { return static_cast<bool>(Callback); }
    void Fire() {
        // Taken out before it runs, so a callback that calls Start again leaves the timer armed
        // with the new one.
        auto callback = std::move(Callback);
        Callback = nullptr;
        if (callback) callback();
    }

    std::chrono::milliseconds Delay{0};
    std::function<void()> Callback;
};

}  // namespace kiboro::test
