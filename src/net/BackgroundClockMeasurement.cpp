/*
 * Runs MeasureClock on a detached thread and keeps its result for one pickup. Start and the thread
 * share the object; Mutex_ guards Result_ between the thread and Take.
 */
#include "net/BackgroundClockMeasurement.h"

#include <system_error>
#include <thread>
#include <utility>

namespace kiboro::net {

using core::Result;

std::shared_ptr<BackgroundClockMeasurement> BackgroundClockMeasurement::Start(const std::string& hostPort) {
    auto measurement = std::make_shared<BackgroundClockMeasurement>();
    try {
        std::thread([measurement, hostPort] {
            Result<ClockMeasurement> result = MeasureClock(hostPort);
            const std::lock_guard lock(measurement->Mutex_);
            measurement->Result_ = std::move(result);
        }).detach();
    } catch (const std::system_error&) {
        // No lock is needed: no thread runs and nobody else has the object yet.
        measurement->Result_ = core::Error{"No thread could be started to measure the clock."};
    }
    return measurement;
}

std::optional<Result<core::ReceiptClock>> BackgroundClockMeasurement::Take() {
    std::optional<Result<ClockMeasurement>> result;
    {
        const std::lock_guard lock(Mutex_);
        // The exchange empties Result_, which a plain move would leave engaged, so a second Take
        // finds nothing.
        result = std::exchange(Result_, std::nullopt);
    }
    if (!result) return std::nullopt;
    if (!*result) return Result<core::ReceiptClock>(result->error());
    return Result<core::ReceiptClock>(
        core::ReceiptClock{(*result)->server, (*result)->offset, (*result)->delay});
}

}  // namespace kiboro::net
