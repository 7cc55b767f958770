#pragma once
// The start of a time sale as an item page writes it, e.g. "2010年12月24日10時00分～2010年12月25日"
// (CP932 bytes).

#include <cstdint>
#include <optional>
#include <string_view>

#include "item/LocalTime.h"

namespace kiboro {

// The local start time of a time-sale text: the part before the first "～", with every "年", "月",
// "日", "時" and "分" removed, read by byte position (year 1-4, month 5-6, day 7-8, hour 9-10,
// minute 11-12; each field's leading digits, none counting as 0), second 0.
// std::nullopt when the text holds no "年" or no "～", or the fields give no real date and time
// (year below 1900, month, day, hour or minute out of range, a day the month does not have).
std::optional<CivilTime> ParseTimeSaleStart(std::string_view text);

// ParseTimeSaleStart converted to seconds since 1970 UTC; 0 when the text gives no valid time.
std::int64_t TimeSaleStartToEpoch(std::string_view text);

}  // namespace kiboro
