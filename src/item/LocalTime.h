#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// Seconds since 1970 UTC of a local time written as times are shown ("YYYY/MM/DD HH:MM:SS", two
// digits each but the year's four); std::nullopt for another form or a time the calendar does not
// have (2027/02/30, 25:00:00).
std::optional<std::int64_t> ParseLocalTime(std::string_view text);

}  // namespace kiboro
