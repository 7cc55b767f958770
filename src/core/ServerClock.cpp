#include "core/ServerClock.h"

#include <cmath>
#include <cstdio>

namespace kiboro::core {

ClockReading ReadClock(Result<ReceiptClock> measurement) {
    if (!measurement) return ClockReading{std::nullopt, false, measurement.error().reason};
    ClockReading reading{std::move(*measurement), true, {}};
    if (std::abs(reading.clock->offset) > kClockCorrectionLimitSeconds) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "the offset of %+.3f s lies beyond the %.0f s the clock correction accepts",
                      reading.clock->offset, kClockCorrectionLimitSeconds);
        reading.applied = false;
        reading.problem = text;
    }
    return reading;
}

ServerClock::ServerClock(const Clock& clock, ClockMeasurer& measurer) : Clock_(clock), Measurer_(measurer) {}

std::optional<std::int64_t> ServerClock::Poll(const OrderTable& table) {
    const std::int64_t pcNow = Clock_.Now();
    if (Measuring_) {
        if (std::optional<Result<ReceiptClock>> measurement = Measurer_.TakeClockMeasurement()) {
            Measuring_ = false;
            Latest_ = Taken{ReadClock(std::move(*measurement)), *Started_};
            if (Latest_->reading.applied) Applied_ = Latest_;
        }
    }
    // A reading from before the PC's clock was set back is as stale as an old one.
    for (std::optional<Taken>* taken : {&Applied_, &Latest_}) {
        if (*taken && (pcNow < (*taken)->started || pcNow - (*taken)->started > kMaxAgeSeconds))
            taken->reset();
    }
    // Floored, so that an order never falls due before its time by the server's clock.
    const std::int64_t now =
        pcNow + (Applied_ ? static_cast<std::int64_t>(std::floor(Applied_->reading.clock->offset)) : 0);
    if (!Measuring_ && MeasurementDue(table, pcNow, now)) {
        Measuring_ = true;
        Started_ = pcNow;
        Measurer_.StartClockMeasurement();
    }
    if (Measuring_ && !Latest_) return std::nullopt;
    return now;
}

bool ServerClock::MeasurementDue(const OrderTable& table, std::int64_t pcNow, std::int64_t now) const {
    if (Started_ && pcNow >= *Started_ && pcNow - *Started_ < kRetrySeconds) return false;
    // The orders at most kLeadSeconds ahead, by any clock it may be when no offset is applied.
    if (!Applied_) {
        const auto limit = static_cast<std::int64_t>(kClockCorrectionLimitSeconds);
        return table.FirstOrderTime(pcNow - limit, pcNow + limit + kLeadSeconds + 1).has_value();
    }
    const std::optional<std::int64_t> next = table.FirstOrderTime(now, now + kLeadSeconds + 1);
    if (!next) return false;
    // The next order's lead began this long ago, by the PC's clock: a measurement that started
    // before that was not taken for it.
    const std::int64_t leadBegan = pcNow - (kLeadSeconds - (*next - now));
    return Applied_->started < leadBegan;
}

std::optional<ClockReading> ServerClock::Reading() const {
    if (Applied_) return Applied_->reading;
    if (Latest_) return Latest_->reading;
    return std::nullopt;
}

}  // namespace kiboro::core
