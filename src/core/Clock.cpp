#include "core/Clock.h"

#include "core/Platform.h"

#include <chrono>
#include <ctime>
#include <optional>

namespace kiboro::core {

std::int64_t SystemClock::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatLocalTime(std::int64_t secondsSinceEpoch) {
    const std::optional<std::tm> local = platform::LocalTime(static_cast<std::time_t>(secondsSinceEpoch));
    if (!local) return {};
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &*local);
    return std::string(text, n);
}

}  // namespace kiboro::core
