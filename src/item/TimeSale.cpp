/*
 * Gets a time sale's start out of CP932 text. ParseTimeSaleStart strips the unit characters from
 * the part before the wave and cuts the fields from what is left by fixed position;
 * TimeSaleStartToEpoch converts the checked result.
 */
#include "item/TimeSale.h"

#include <array>
#include <string>

#include "item/ItemText.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

using item_text::kWave;
using item_text::kYear;

constexpr std::array<std::string_view, 5> kUnits = {kYear, item_text::kMonth, item_text::kDay,
                                                    item_text::kHour, item_text::kMinute};

// The leading decimal digits of text[from, from + width); 0 when there are none.
int Field(std::string_view text, std::size_t from, std::size_t width) {
    // Fields are at most 4 digits wide, so the value cannot overflow. A field past the end of the
    // text gives 0: "20101224" reads as midnight.
    int value = 0;
    for (std::size_t i = from; i < from + width && i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; the caller tests it earlier in the same
// condition.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<CivilTime> ParseTimeSaleStart(std::string_view text) {
    if (!ContainsCp932(text, kYear)) return std::nullopt;
    const std::size_t wave = FindCp932(text, kWave);
    if (wave == std::string_view::npos) return std::nullopt;

    std::string digits;
    const std::string_view start = text.substr(0, wave);
    for (std::size_t i = 0; i < start.size();) {
        bool isUnit = false;
        for (std::string_view unit : kUnits) {
            if (start.substr(i, unit.size()) == unit) {
                isUnit = true;
                break;
            }
        }
        // Step over whole characters so a trail byte never starts a false match.
        const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(start[i])) ? 2 : 1;
        if (!isUnit) digits.append(start.substr(i, width));
        i += width;
    }

    // "2010年12月24日10時00分" has become "201012241000", which is cut into 2010, 12, 24, 10 and 00.
    CivilTime t;
    t.year = Field(digits, 0, 4);
    t.month = Field(digits, 4, 2);
    t.day = Field(digits, 6, 2);
    t.hour = Field(digits, 8, 2);
    t.minute = Field(digits, 10, 2);
    if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59)
        return std::nullopt;
    return t;
}

std::int64_t TimeSaleStartToEpoch(std::string_view text) {
    const std::optional<CivilTime> start = ParseTimeSaleStart(text);
    if (!start) return 0;
    // A valid date that cannot be converted ends as 0 too, like unreadable text.
    return LocalTimeToEpoch(*start).value_or(0);
}

}  // namespace kiboro
