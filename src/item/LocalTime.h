#pragma once

#include <cstdint>
#include <optional>

namespace kiboro {

// A wall-clock date and time as the user's calendar shows it.
struct CivilTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970 UTC of a local date and time, daylight saving decided by the system's calendar;
// std::nullopt when the system cannot represent it.
std::optional<std::int64_t> LocalTimeToEpoch(const CivilTime& local);

}  // namespace kiboro
