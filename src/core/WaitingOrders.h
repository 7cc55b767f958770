#pragma once
// Whether the machine should stay awake for the order table: an order waits while it has not
// started and its order second has not passed. Cheap enough for every tick of the scheduler's
// clock.

#include <cstdint>

#include "core/OrderTable.h"

namespace kiboro::core {

// True while a slot in use has not been started and its OrderTime is now or later. An order that
// falls due without an account is never started and so waits until its second has passed.
bool HasWaitingOrder(const OrderTable& table, std::int64_t now);

}  // namespace kiboro::core
