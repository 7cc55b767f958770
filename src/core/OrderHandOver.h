#pragma once
// What one order run is given, and how it ended: the one value that passes from the scheduler to
// the order window and from there to the view and its steps.

#include <optional>
#include <string>

#include "core/AppSettings.h"
#include "core/OrderItem.h"
#include "core/ServerClock.h"

namespace kiboro::core {

// How an order run ended; the numbers are those of the outcome message.
enum class OrderOutcome : int {
    Committed = 0,
    NotCommitted = 1,
    // The final button of today's checkout was pressed, but no completion was recognised: the
    // order may have been made. Never retried.
    Unconfirmed = 2,
};

// The inputs of one order run, set by the scheduler and read, never copied, by the order window and
// the view it runs.
struct OrderHandOver {
    OrderItem Order;
    // The settings as they stood when the order fell due, whole, so that a new setting reaches the
    // run without a copy of its own. The password is in clear (only the login step uses it); an
    // OrderWindowRect of all zero leaves the window where the platform puts it.
    AppSettings Settings;
    // With Settings.ClockCorrection, the time server's clock as the scheduler measured it ahead of
    // the order: it fell due by that clock, and its window's wait for the second and time limit go
    // by it too (without an offset applied, by the PC's clock). std::nullopt: nothing was
    // measured, and the window measures as it does without the correction.
    std::optional<ClockReading> MeasuredClock;
};

}  // namespace kiboro::core
