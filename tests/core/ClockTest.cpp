/*
 * Checks the local time text in a fixed zone, including a time before 1970, and compares the
 * system clock with the C library's.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/Clock.h"

namespace kiboro::core {
namespace {

// Sets the time zone for one test and puts the old one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // Copied at once, because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) Old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take over the changed TZ.
        tzset();
    }
    ~TimeZone() {
        if (Old_) {
            setenv("TZ", Old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> Old_;
};

TEST(FormatLocalTime, FixedWidthLocalTime) {
    TimeZone japan("JST-9");
    EXPECT_EQ(FormatLocalTime(0), "1970/01/01 09:00:00");
    EXPECT_EQ(FormatLocalTime(1798761600), "2027/01/01 09:00:00");
    EXPECT_EQ(FormatLocalTime(4102444800), "2100/01/01 09:00:00");
    EXPECT_EQ(FormatLocalTime(-1), "1970/01/01 08:59:59");
}

TEST(SystemClock, CountsSecondsSince1970) {
    const std::int64_t now = SystemClock().Now();
    const auto c = static_cast<std::int64_t>(std::time(nullptr));
    // One second of tolerance covers a second that ends between the two readings.
    EXPECT_LE(now, c + 1);
    EXPECT_GE(now, c - 1);
}

}  // namespace
}  // namespace kiboro::core
