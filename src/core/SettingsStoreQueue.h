#pragma once
// When the main window's settings stores run. A store reads, writes, flushes and renames the
// settings file on the thread that also submits an order at its second, so two kinds of request
// are kept from stalling it:
// - layout stores (moves, resizes, column drags report every step) are coalesced: one store runs
//   once the requests have rested for the quiet delay;
// - while held (an order waits for its second and has not yet submitted), nothing is stored; what
//   was asked for meanwhile runs as one store when the hold ends.
// Requests merge into the widest mode asked for: a full rewrite writes the layout too, and a
// layout store the nine scalar keys.

#include <chrono>
#include <functional>
#include <optional>

#include "core/AppSettings.h"
#include "core/OneShotTimer.h"

namespace kiboro::core {

class SettingsStoreQueue {
  public:
    using StoreFunction = std::function<void(StoreMode)>;

    SettingsStoreQueue(StoreFunction store, OneShotTimer& quietTimer, std::chrono::milliseconds quietDelay);
    ~SettingsStoreQueue();
    SettingsStoreQueue(const SettingsStoreQueue&) = delete;
    SettingsStoreQueue& operator=(const SettingsStoreQueue&) = delete;

    // Stores at once (together with anything waiting), unless held.
    void StoreNow(StoreMode mode);
    // Stores once no further request has come for the quiet delay, unless held then.
    void StoreWhenQuiet(StoreMode mode);
    // Runs what is waiting at once without waiting for quiet; while held, when the hold ends.
    void Flush();

    // Keeps every store back until the matching Release; holds nest.
    void Hold();
    // Ends a hold; what waits for it runs now, unless layout requests are still arriving.
    void Release();

  private:
    bool Held() const { return Holds_ > 0; }
    void Add(StoreMode mode);
    void Run();

    StoreFunction Store_;
    OneShotTimer& QuietTimer_;
    std::chrono::milliseconds QuietDelay_;
    bool QuietTimerArmed_ = false;
    int Holds_ = 0;
    std::optional<StoreMode> Waiting_;
};

}  // namespace kiboro::core
