#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "item/OrderEntryCheck.h"

namespace kiboro {

void PrintTo(OrderEntryRefusal refusal, std::ostream* os) {
    switch (refusal) {
        case OrderEntryRefusal::TooEarly:
            *os << "TooEarly";
            return;
        case OrderEntryRefusal::TooClose:
            *os << "TooClose";
            return;
        case OrderEntryRefusal::QuantityOutOfRange:
            *os << "QuantityOutOfRange";
            return;
    }
}

namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kNoon = kNow + 7200;  // slot 0
constexpr std::int64_t kMine = kNoon + 600;  // slot 1, the order a change works on
constexpr std::int64_t kDone = kNow + 3600;  // slot 2, already ordered
constexpr int kMineSlot = 1;
constexpr int kNewOrder = -1;
constexpr std::int64_t kFar = kNoon + 300;  // far from every order

struct EntryCase {
    const char* name;
    int changeIndex;
    std::int64_t orderTime;
    std::int32_t quantity;
    std::optional<OrderEntryRefusal> refusal;
};

class OrderEntryCheckTest : public testing::TestWithParam<EntryCase> {
  protected:
    void SetUp() override {
        for (const auto& [id, time, status] : {std::tuple{"NOON", kNoon, ""}, std::tuple{"MINE", kMine, ""},
                                               std::tuple{"DONE", kDone, "done"}}) {
            OrderItem item;
            item.ID = id;
            item.OrderTime = time;
            item.OrderCnt = 1;
            item.Status = status;
            orders_.AddItem(item);
        }
    }
    OrderTable orders_;
};

TEST_P(OrderEntryCheckTest, RefusesTheFirstRuleBroken) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(CheckOrderEntry(orders_, c.changeIndex, c.orderTime, c.quantity, kNow), c.refusal);
}

using enum OrderEntryRefusal;

INSTANTIATE_TEST_SUITE_P(
    Entries, OrderEntryCheckTest,
    testing::Values(EntryCase{"ExactlyTenSecondsAhead", kNewOrder, kNow + 10, 1, std::nullopt},
                    EntryCase{"NineSecondsAhead", kNewOrder, kNow + 9, 1, TooEarly},
                    EntryCase{"InThePast", kNewOrder, kNow - 100, 1, TooEarly},
                    EntryCase{"TooEarlyWinsOverABadQuantity", kNewOrder, kNow + 9, 0, TooEarly},
                    EntryCase{"TwentyNineSecondsBeforeAnother", kNewOrder, kNoon - 29, 1, TooClose},
                    EntryCase{"TwentyNineSecondsAfterAnother", kNewOrder, kNoon + 29, 1, TooClose},
                    EntryCase{"TheSameSecondAsAnother", kNewOrder, kNoon, 1, TooClose},
                    EntryCase{"ThirtySecondsBeforeAnother", kNewOrder, kNoon - 30, 1, std::nullopt},
                    EntryCase{"ThirtySecondsAfterAnother", kNewOrder, kNoon + 30, 1, std::nullopt},
                    EntryCase{"TooCloseWinsOverABadQuantity", kNewOrder, kNoon, 100, TooClose},
                    EntryCase{"AnOrderAlreadyOrderedStillCounts", kNewOrder, kDone + 10, 1, TooClose},
                    EntryCase{"AChangedOrderIsNotComparedWithItself", kMineSlot, kMine + 5, 1, std::nullopt},
                    EntryCase{"ANewOrderIsComparedWithIt", kNewOrder, kMine + 5, 1, TooClose},
                    EntryCase{"AChangedOrderKeepsAwayFromTheOthers", kMineSlot, kNoon + 20, 1, TooClose},
                    EntryCase{"QuantityZero", kNewOrder, kFar, 0, QuantityOutOfRange},
                    EntryCase{"QuantityNegative", kNewOrder, kFar, -5, QuantityOutOfRange},
                    EntryCase{"QuantityOneHundred", kNewOrder, kFar, 100, QuantityOutOfRange},
                    EntryCase{"QuantityOne", kNewOrder, kFar, 1, std::nullopt},
                    EntryCase{"QuantityNinetyNine", kNewOrder, kFar, 99, std::nullopt}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// Orders kept apart by the check are never due together: the one window of the table decides both.
TEST(OrderEntryCheck, OrdersItAcceptsAreNeverDueAtTheSameMoment) {
    OrderTable orders;
    OrderItem first;
    first.ID = "FIRST";
    first.OrderTime = kNoon;
    orders.AddItem(first);
    const std::int64_t second = kNoon + OrderTable::kDueWindowSeconds;
    ASSERT_EQ(CheckOrderEntry(orders, kNewOrder, second, 1, kNow), std::nullopt);
    OrderItem next = first;
    next.ID = "SECOND";
    next.OrderTime = second;
    orders.AddItem(next);
    for (std::int64_t now = kNoon - 2 * OrderTable::kDueWindowSeconds; now <= second; ++now) {
        const int due = orders.FindDueItem(now);
        if (due < 0) continue;
        // With the one found out of the way, nothing else may be due at the same moment.
        orders.Item(due).Started = 1;
        EXPECT_EQ(orders.FindDueItem(now), -1) << "both due at noon + " << now - kNoon;
        orders.Item(due).Started = 0;
    }
}

}  // namespace
}  // namespace kiboro
