#pragma once
// The time server's clock for the clock correction. The scheduler goes by it to tell when an order
// falls due, and hands what it went by to the order window, whose wait for the second goes by the
// same: the window then opens, and its time limit runs, by the clock the order is submitted by.
//
// So the offset must be known before an order falls due. The host measures it on a thread of its
// own (ClockMeasurer), started a minute before each order's second; the scheduler's poll only looks
// whether a measurement has ended and never waits for one. Time is injected, as in the scheduler.

#include <cstdint>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/Error.h"
#include "core/OrderTable.h"
#include "core/Receipt.h"

namespace kiboro::core {

// An offset further than this, either way, is refused: a PC clock that far off is set wrong, or the
// answer is, and an order moved by it would go out at a second nobody chose.
inline constexpr double kClockCorrectionLimitSeconds = 600;

// A measurement of the PC's clock as the correction takes it.
struct ClockReading {
    std::optional<ReceiptClock> clock;  // std::nullopt: the measurement failed
    bool applied = false;               // the correction goes by clock's offset (within the limit)
    std::string problem;                // why not: the measurement's failure, or the offset refused
};

// The reading of a measurement: applied when its offset lies within kClockCorrectionLimitSeconds.
ClockReading ReadClock(Result<ReceiptClock> measurement);

// Measures the PC's clock against the time server in the background.
class ClockMeasurer {
  public:
    virtual ~ClockMeasurer() = default;
    // Starts a measurement (bounded in time); returns at once.
    virtual void StartClockMeasurement() = 0;
    // The measurement started last, once it has ended, handed out once; std::nullopt until then.
    virtual std::optional<Result<ReceiptClock>> TakeClockMeasurement() = 0;
};

class ServerClock {
  public:
    // An order's measurement starts this long before its second: well before it falls due, early
    // enough to be measured again after a failure.
    static constexpr std::int64_t kLeadSeconds = 60;
    // The least time from the start of one measurement to the next: a silent or refusing server is
    // not asked again at every poll.
    static constexpr std::int64_t kRetrySeconds = 15;
    // A reading older than this (from its start) is forgotten: the PC's clock drifts and may be set.
    static constexpr std::int64_t kMaxAgeSeconds = 900;

    ServerClock(const Clock& clock, ClockMeasurer& measurer);

    // One scheduler poll with the correction on: takes a measurement that has ended, starts one when
    // the next order of table needs it, and returns the time the due window goes by: the PC's
    // clock moved by the offset applied, to the whole second and never ahead of the time server's;
    // the PC's clock when no offset is applied. std::nullopt while the first measurement is on its
    // way: it decides which clock goes, within its bounded time (after a failure or a refusal, the
    // PC's clock goes while the next one is).
    //
    // An order needs a measurement when it comes within kLeadSeconds of its second and none has
    // started since. With no offset applied, its second may lie up to kClockCorrectionLimitSeconds
    // either way of the PC's clock: an order that near is measured for at once.
    std::optional<std::int64_t> Poll(const OrderTable& table);

    // What an order due now goes by: the reading applied, else the latest one (a failure or a
    // refusal, by which the order goes by the PC's clock); std::nullopt when none has ended yet.
    std::optional<ClockReading> Reading() const;

  private:
    struct Taken {
        ClockReading reading;
        std::int64_t started = 0;  // when its measurement started, by the PC's clock
    };

    bool MeasurementDue(const OrderTable& table, std::int64_t pcNow, std::int64_t now) const;

    const Clock& Clock_;
    ClockMeasurer& Measurer_;
    std::optional<Taken> Applied_;         // the latest reading applied
    std::optional<Taken> Latest_;          // the latest reading of all
    std::optional<std::int64_t> Started_;  // when the latest measurement started, by the PC's clock
    bool Measuring_ = false;
};

}  // namespace kiboro::core
