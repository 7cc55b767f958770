#include "item/LocalTime.h"

#include <ctime>

#include "core/Clock.h"

namespace kiboro {

std::optional<std::int64_t> LocalTimeToEpoch(const CivilTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is also one second before 1970, which no time-sale date can be.
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> ParseLocalTime(std::string_view text) {
    constexpr std::string_view kShape = "0000/00/00 00:00:00";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const CivilTime civil{number(0, 4),  number(5, 2),  number(8, 2),
                          number(11, 2), number(14, 2), number(17, 2)};
    const std::optional<std::int64_t> epoch = LocalTimeToEpoch(civil);
    // The calendar normalises what it does not have (February 30 becomes March 2): such a text does
    // not come back as it was written.
    if (!epoch || core::FormatLocalTime(*epoch) != text) return std::nullopt;
    return epoch;
}

}  // namespace kiboro
