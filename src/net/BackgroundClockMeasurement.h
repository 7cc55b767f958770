#pragma once
// A clock measurement (MeasureClock) on a thread of its own: the network may take up to the
// measurement's limit, and the thread that asks goes on meanwhile, looking now and then whether it
// has ended. Shared with that thread, so an asker that is gone first leaves it a place to put its
// result.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/Error.h"
#include "core/Receipt.h"
#include "net/Sntp.h"

namespace kiboro::net {

class BackgroundClockMeasurement {
  public:
    // Starts measuring against hostPort; without a thread to be had it has ended at once, failed.
    static std::shared_ptr<BackgroundClockMeasurement> Start(const std::string& hostPort);

    // The result once the measurement has ended, as a receipt records it, handed out once;
    // std::nullopt until then.
    std::optional<core::Result<core::ReceiptClock>> Take();

  private:
    std::mutex Mutex_;
    std::optional<core::Result<ClockMeasurement>> Result_;
};

}  // namespace kiboro::net
