// Time-sale texts as a page may write them, or anything else. The calendar of <chrono> is the
// independent judge of the dates read and of their conversion to seconds.

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "FuzzCheck.h"
#include "item/TimeSale.h"

using kiboro::fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Local time is UTC here, so that the expected seconds need no time-zone rules.
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    const std::string text = kiboro::fuzz::Bytes(data, size);
    const std::optional<kiboro::CivilTime> start = kiboro::ParseTimeSaleStart(text);
    if (!start) {
        Require(kiboro::TimeSaleStartToEpoch(text) == 0, "a text with no start has no start time");
        return 0;
    }
    const year_month_day date{year{start->year}, month{static_cast<unsigned>(start->month)},
                              day{static_cast<unsigned>(start->day)}};
    Require(start->year >= 1900 && date.ok(), "the start is a real date from 1900 on");
    Require(start->hour >= 0 && start->hour <= 23 && start->minute >= 0 && start->minute <= 59 &&
                start->second == 0,
            "the start is a time of day on the full minute");
    const seconds expected = sys_days(date).time_since_epoch() + hours(start->hour) + minutes(start->minute);
    Require(kiboro::TimeSaleStartToEpoch(text) == expected.count(), "the start converts to its second");
    return 0;
}
