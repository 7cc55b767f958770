#pragma once
// The wall clock to the microsecond, for the wait that ends at the order second. Injected like
// core's Clock (which counts whole seconds), so tests can run the wait on a clock of their own.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kiboro::order {

class PreciseClock {
  public:
    virtual ~PreciseClock() = default;
    // Microseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t NowMicroseconds() const = 0;
};

class SystemPreciseClock final : public PreciseClock {
  public:
    std::int64_t NowMicroseconds() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// Another clock moved by an offset that may change at any time: the time server's clock, once the
// offset measured against it is set.
class OffsetClock final : public PreciseClock {
  public:
    explicit OffsetClock(const PreciseClock& base) : Base_(base) {}
    void SetOffsetMicroseconds(std::int64_t offset) { Offset_.store(offset); }
    std::int64_t NowMicroseconds() const override { return Base_.NowMicroseconds() + Offset_.load(); }

  private:
    const PreciseClock& Base_;
    std::atomic<std::int64_t> Offset_{0};
};

}  // namespace kiboro::order
