#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/WaitingOrders.h"

namespace kiboro::core {
namespace {

TEST(WaitingOrders, AnOrderWaitsUntilItStartsOrItsSecondHasPassed) {
    constexpr std::int64_t now = 1'800'000'000;
    struct Entry {
        std::int64_t time;
        int started = 0;
    };
    const struct {
        const char* name;
        std::vector<Entry> entries;
        bool waiting;
    } cases[] = {
        {"no orders", {}, false},
        {"one ahead", {{now + 3600}}, true},
        {"one at its second", {{now}}, true},
        {"one whose second has passed", {{now - 1}}, false},
        {"one ahead but started (running or ran)", {{now + 10, 1}}, false},
        {"passed and started ones before one ahead", {{now - 60}, {now + 5, 1}, {now + 7200}}, true},
        {"every one passed or started", {{now - 60}, {now + 5, 1}, {now - 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderTable table;
        int n = 0;
        for (const Entry& entry : c.entries) {
            OrderItem item;
            item.ID = "shop:" + std::to_string(++n);
            item.OrderTime = entry.time;
            item.Started = entry.started;
            table.AddItem(item);
        }
        EXPECT_EQ(HasWaitingOrder(table, now), c.waiting);
    }
}

}  // namespace
}  // namespace kiboro::core
