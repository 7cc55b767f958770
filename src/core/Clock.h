#pragma once
// The time as the logic sees it: injected, so tests move a fake clock instead of sleeping.

#include <cstdint>
#include <string>

namespace kiboro::core {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t Now() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::int64_t Now() const override;
};

// "%Y/%m/%d %H:%M:%S" in local time, the form in which times are shown and entered; empty when the
// time cannot be represented.
std::string FormatLocalTime(std::int64_t secondsSinceEpoch);

}  // namespace kiboro::core
