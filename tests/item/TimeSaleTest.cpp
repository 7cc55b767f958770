/*
 * Checks how sale period texts and typed order times become civil times and epoch seconds. The
 * table cases are written in UTF-8 and converted to CP932 before they reach the parser, and
 * compare its calendar fields directly. The tests that turn a time into epoch seconds run in a
 * fixture that holds a Japanese time zone for the length of each test, because their expected
 * numbers depend on the local zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "item/LocalTime.h"
#include "item/TimeSale.h"
#include "support/JapanTimeZone.h"
#include "text/Cp932.h"

namespace kiboro {

// It stands in CivilTime's own namespace so that argument-dependent lookup finds it when
// std::optional values are compared inside GoogleTest.
bool operator==(const CivilTime& a, const CivilTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// GoogleTest finds this by the same lookup and prints readable fields in place of raw bytes.
void PrintTo(const CivilTime& t, std::ostream* os) {
    *os << t.year << '/' << t.month << '/' << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second;
}

namespace {

struct TimeSaleCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits.
    const char* name;
    const char* utf8;
    std::optional<CivilTime> expected;
};

class TimeSaleTextTest : public testing::TestWithParam<TimeSaleCase> {};

TEST_P(TimeSaleTextTest, GivesTheLocalStart) {
    EXPECT_EQ(ParseTimeSaleStart(Utf8ToCp932(GetParam().utf8)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimeSaleTextTest,
    testing::Values(
        TimeSaleCase{"FullText", "2010年12月24日10時00分～2010年12月25日", CivilTime{2010, 12, 24, 10, 0, 0}},
        TimeSaleCase{"LeadingZeros", "2011年01月05日09時30分～2011年01月06日",
                     CivilTime{2011, 1, 5, 9, 30, 0}},
        TimeSaleCase{"LeapDay", "2012年02月29日23時59分～", CivilTime{2012, 2, 29, 23, 59, 0}},
        TimeSaleCase{"NoMinuteCountsZero", "2010年12月24日10時～", CivilTime{2010, 12, 24, 10, 0, 0}},
        TimeSaleCase{"NoYearMark", "12月24日10時00分～12月25日", std::nullopt},
        TimeSaleCase{"NoWave", "2010年12月24日10時00分", std::nullopt},
        TimeSaleCase{"SingleDigitMonthShiftsFields", "2010年1月5日10時00分～", std::nullopt},
        TimeSaleCase{"WordsBeforeDate", "期間2010年12月24日10時00分～", std::nullopt},
        TimeSaleCase{"YearBefore1900", "1899年12月24日10時00分～", std::nullopt},
        TimeSaleCase{"MonthZero", "2010年00月24日10時00分～", std::nullopt},
        TimeSaleCase{"MonthThirteen", "2010年13月24日10時00分～", std::nullopt},
        TimeSaleCase{"DayZero", "2010年12月00日10時00分～", std::nullopt},
        TimeSaleCase{"DayThirtyTwo", "2010年12月32日10時00分～", std::nullopt},
        TimeSaleCase{"DayTheMonthLacks", "2011年02月29日10時00分～", std::nullopt},
        TimeSaleCase{"HourTwentyFour", "2010年12月24日24時00分～", std::nullopt},
        TimeSaleCase{"MinuteSixty", "2010年12月24日10時60分～", std::nullopt},
        TimeSaleCase{"OnlyUnits", "年月日時分～", std::nullopt}, TimeSaleCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<TimeSaleCase>& info) { return std::string(info.param.name); });

TEST(TimeSaleText, TruncatedDoubleByteCharacterIsSafe) {
    std::string text = Utf8ToCp932("2010年12月24日10時00分～");
    // 0x94 opens a two-byte CP932 character whose second byte is absent. After the wave it leaves
    // the start intact; in the next check it ends a text that has no wave, and no start comes out.
    EXPECT_EQ(ParseTimeSaleStart(text + "\x94"), (CivilTime{2010, 12, 24, 10, 0, 0}));
    EXPECT_EQ(ParseTimeSaleStart(Utf8ToCp932("2010年12月24日") + "\x94"), std::nullopt);
}

class FixedZone : public testing::Test {
    test::JapanTimeZone Zone_;
};

TEST_F(FixedZone, SaleStartIsTheLocalTimeInSeconds) {
    // 2011-01-05 09:30 at UTC+9 is 00:30 UTC.
    EXPECT_EQ(TimeSaleStartToEpoch(Utf8ToCp932("2011年01月05日09時30分～2011年01月06日")), 1294187400);
    // Midnight UTC is a valid 0 here, which the optional keeps apart from a failure.
    // TimeSaleStartToEpoch has no such distinction and gives 0 for a text it cannot read.
    EXPECT_EQ(LocalTimeToEpoch(CivilTime{1970, 1, 1, 9, 0, 0}), std::optional<std::int64_t>(0));
}

TEST_F(FixedZone, InvalidTextGivesZero) {
    EXPECT_EQ(TimeSaleStartToEpoch(Utf8ToCp932("2010年13月24日10時00分～")), 0);
    EXPECT_EQ(TimeSaleStartToEpoch(""), 0);
}

// An order time as `kiboro add --at` takes it: exactly the form times are shown in, and only a time
// the calendar has.
TEST_F(FixedZone, OrderTimeTextIsTakenOnlyInTheShownForm) {
    EXPECT_EQ(ParseLocalTime("2011/01/05 09:30:00"), std::optional<std::int64_t>(1294187400));
    // Each text departs from the shown form in one way, such as a one-digit month, a trailing
    // space or full-width digits in the year.
    for (const char* text :
         {"2011/02/30 09:30:00", "2011/01/05 24:00:00", "2011/01/05 09:60:00", "2011/1/05 09:30:00",
          "2011-01-05 09:30:00", "2011/01/05 09:30", "2011/01/05 09:30:00 ", "", "２０１１/01/05 09:30:00"})
        EXPECT_EQ(ParseLocalTime(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kiboro
