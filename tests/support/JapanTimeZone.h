#pragma once
// Pins the local time zone to Japan's (UTC+9, no daylight saving) for its lifetime, so that local
// times in tests have known values; the zone before it comes back at its end.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kiboro::test {

class JapanTimeZone {
  public:
    JapanTimeZone() {
        if (const char* tz = std::getenv("TZ")) Saved_ = tz;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    ~JapanTimeZone() {
        if (Saved_) {
            setenv("TZ", Saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    JapanTimeZone(const JapanTimeZone&) = delete;
    JapanTimeZone& operator=(const JapanTimeZone&) = delete;

  private:
    std::optional<std::string> Saved_;
};

}  // namespace kiboro::test
