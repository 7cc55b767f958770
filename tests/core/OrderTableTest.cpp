/*
 * Checks the rules of a single order record first, then those of the fixed-size table that holds
 * such records. The record tests cover clearing, merging and the span of options in use. The table
 * tests fill a fresh OrderTable through AddItem, then edit, search or reorder it and look at the
 * slots through Item. The used entries sit in one run from slot 0, and slot numbers serve as both
 * indices and search results, so several tests check which record ends up in which slot.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/OrderTable.h"

namespace kiboro::core {
namespace {

// OrderCnt is 1 rather than 0, so that a test can tell a cleared or merged count from an untouched
// one.
OrderItem Order(const std::string& id, std::int64_t time = 0) {
    OrderItem item;
    item.ID = id;
    item.Name = "name of " + id;
    item.OrderTime = time;
    item.OrderCnt = 1;
    return item;
}

// ChoiceValues and ChoiceTexts run in parallel: the value "red" gives the values "red", "other"
// and the texts "T:red", "T:other".
ItemOption Option(const std::string& name, const std::string& value) {
    ItemOption option;
    option.Type = "select";
    option.Name = name;
    option.Value = value;
    option.ChoiceValues = {value, "other"};
    option.ChoiceTexts = {"T:" + value, "T:other"};
    return option;
}

TEST(OrderRecord, ClearEmptiesFieldsButKeepsOptionSlots) {
    OrderItem item = Order("a", 100);
    item.Status = "done";
    item.Started = 1;
    item.SaleStart = 5;
    item.Options[0] = Option("color", "red");
    item.OptionCount = 1;
    ClearRecord(item);
    EXPECT_TRUE(item.ID.empty() && item.Name.empty() && item.Status.empty());
    EXPECT_EQ(item.OrderTime, 0);
    EXPECT_EQ(item.SaleStart, 0);
    EXPECT_EQ(item.Started, 0);
    EXPECT_EQ(item.OrderCnt, 0);
    EXPECT_EQ(item.OptionCount, 0);
    // The slot still holds its old data after the clear. Only OptionCount, now 0, marks it as
    // unused, so readers have to go by the count and not by what a slot contains.
    EXPECT_EQ(item.Options[0].Value, "red");
}

TEST(OrderRecord, MergeCopiesOnlyWhatCarriesInformation) {
    OrderItem target = Order("target", 500);
    target.Price = "100";
    target.SaleStart = 7;
    target.Status = "old";
    target.OrderCnt = 3;
    target.Started = 1;
    target.Options[0] = Option("color", "red");
    target.OptionCount = 1;

    // Apart from the URL the source keeps its defaults. An empty string, a zero time or an option
    // count of 0 leaves the target's field as it was, with the exceptions noted below.
    OrderItem source;
    source.URL = "https://item.localhost/x/";
    MergeInto(source, target);

    EXPECT_EQ(target.ID, "target");
    EXPECT_EQ(target.Name, "name of target");
    EXPECT_EQ(target.URL, "https://item.localhost/x/");
    EXPECT_EQ(target.Price, "100");
    EXPECT_EQ(target.OrderTime, 500);
    EXPECT_EQ(target.SaleStart, 7);
    EXPECT_EQ(target.OptionCount, 1);
    EXPECT_EQ(target.Options[0].Value, "red");
    // Status, OrderCnt and Started always come from the source, even empty or zero.
    EXPECT_EQ(target.Status, "");
    EXPECT_EQ(target.OrderCnt, 0);
    EXPECT_EQ(target.Started, 0);
}

TEST(OrderRecord, MergeReplacesAllTenOptionSlotsWhenTheSourceHasOptions) {
    OrderItem target;
    // Filling all ten slots makes any slot the merge fails to overwrite show up as "old".
    for (auto& option : target.Options) option = Option("old", "old");
    target.OptionCount = 10;
    OrderItem source;
    source.Options[0] = Option("size", "L");
    // Slot 5 lies past the source's count of 1. It must arrive all the same, because the merge
    // copies the whole array; likewise the source's empty slot 1 wipes the target's "old".
    source.Options[5] = Option("beyond", "count");
    source.OptionCount = 1;
    MergeInto(source, target);
    EXPECT_EQ(target.OptionCount, 1);
    EXPECT_EQ(target.Options[0].Value, "L");
    EXPECT_EQ(target.Options[0].ChoiceTexts, (std::vector<std::string>{"T:L", "T:other"}));
    EXPECT_EQ(target.Options[5].Name, "beyond");
    EXPECT_EQ(target.Options[1].Name, "");
}

// Every reader of a record's options (settings store, order steps, list and read output, the add
// dialog) walks this span: a damaged count must never reach past the ten slots or below the first.
struct UsedOptionsCase {
    const char* name;
    // Signed, so it can be negative: -1 turned into std::size_t without a lower bound would give a
    // huge span.
    std::int32_t optionCount;
    std::size_t used;
};

class UsedOptionsTest : public testing::TestWithParam<UsedOptionsCase> {};

TEST_P(UsedOptionsTest, AreTheFirstSlotsUpToTheCountWithinTheTen) {
    OrderItem item;
    for (std::size_t i = 0; i < item.Options.size(); ++i)
        item.Options[i] = Option("o" + std::to_string(i), "v");
    item.OptionCount = GetParam().optionCount;
    // Reading through a const reference checks the span for const records as well as the mutable
    // one.
    const OrderItem& constItem = item;
    // A size mismatch has to end the test here, since the loop below indexes the span up to the
    // expected size.
    ASSERT_EQ(constItem.UsedOptions().size(), GetParam().used);
    ASSERT_EQ(item.UsedOptions().size(), GetParam().used);
    for (std::size_t i = 0; i < GetParam().used; ++i)
        EXPECT_EQ(constItem.UsedOptions()[i].Name, "o" + std::to_string(i));
    // The mutable span is the record's own slots.
    if (GetParam().used > 0) {
        // back() on an empty span is undefined, hence the condition around it.
        item.UsedOptions().back().Value = "changed";
        EXPECT_EQ(item.Options[GetParam().used - 1].Value, "changed");
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, UsedOptionsTest,
                         testing::Values(UsedOptionsCase{"None", 0, 0}, UsedOptionsCase{"One", 1, 1},
                                         UsedOptionsCase{"Some", 3, 3}, UsedOptionsCase{"AllTen", 10, 10},
                                         UsedOptionsCase{"CountBeyondTheSlots", 11, 10},
                                         UsedOptionsCase{"NegativeCount", -1, 0}),
                         [](const testing::TestParamInfo<UsedOptionsCase>& info) { return info.param.name; });

TEST(OrderTableCount, EmptyAndFull) {
    OrderTable table;
    EXPECT_EQ(table.UsedCount(), 0);
    // At time 0 a cleared slot, whose OrderTime is 0, would fall inside the due window, so the
    // search must leave unused slots out.
    EXPECT_EQ(table.FindDueItem(0), -1);
    for (int i = 0; i < OrderTable::kCapacity; ++i) table.AddItem(Order("id" + std::to_string(i)));
    EXPECT_EQ(table.UsedCount(), 100);
    EXPECT_EQ(table.Item(99).ID, "id99");
}

TEST(OrderTableEdit, AddCopiesAndReplaceEmptiesStatus) {
    OrderTable table;
    OrderItem item = Order("a", 10);
    item.Status = "kept on add";
    table.AddItem(item);
    EXPECT_EQ(table.Item(0).Status, "kept on add");
    item.Name = "changed";
    // The item passed in still carries its status, yet the stored copy must end up with an empty
    // one. AddItem keeps it.
    table.ReplaceItem(0, item);
    EXPECT_EQ(table.Item(0).Name, "changed");
    EXPECT_EQ(table.Item(0).Status, "");
}

TEST(OrderTableEdit, DeleteMovesLaterEntriesDown) {
    OrderTable table;
    for (const char* id : {"a", "b", "c"}) table.AddItem(Order(id));
    // Options on the last entry show that the move down takes the whole record along, not just its
    // ID.
    table.Item(2).Options[0] = Option("color", "blue");
    table.Item(2).OptionCount = 1;
    table.DeleteItem(0);
    EXPECT_EQ(table.UsedCount(), 2);
    EXPECT_EQ(table.Item(0).ID, "b");
    EXPECT_EQ(table.Item(1).ID, "c");
    EXPECT_EQ(table.Item(1).Options[0].Value, "blue");
    // The slot freed at the end of the run is cleared, so "c" does not remain there twice.
    EXPECT_TRUE(table.Item(2).ID.empty());

    table.DeleteItem(1);  // the last one: only cleared
    EXPECT_EQ(table.UsedCount(), 1);
    EXPECT_EQ(table.Item(0).ID, "b");
}

TEST(OrderTableEdit, DeleteOutsideTheUsedRunChangesNothing) {
    OrderTable table;
    table.AddItem(Order("a"));
    // With one entry, index 1 is the first slot past the used run and -1 lies below it.
    table.DeleteItem(1);
    table.DeleteItem(-1);
    EXPECT_EQ(table.UsedCount(), 1);
}

struct DueCase {
    const char* name;
    std::int64_t offset;  // OrderTime - now
    bool due;
};

class FindDueTest : public testing::TestWithParam<DueCase> {};

// An order is due while 0 <= OrderTime - now < 30: 29 seconds ahead counts, 30 does not, and one
// second past is already too late.
TEST_P(FindDueTest, WindowOfThirtySeconds) {
    constexpr std::int64_t now = 1'800'000'000;
    OrderTable table;
    table.AddItem(Order("a", now + GetParam().offset));
    EXPECT_EQ(table.FindDueItem(now), GetParam().due ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, FindDueTest,
                         testing::Values(DueCase{"Now", 0, true}, DueCase{"TwentyNineAhead", 29, true},
                                         DueCase{"ThirtyAhead", 30, false},
                                         DueCase{"OneSecondAgo", -1, false}),
                         [](const testing::TestParamInfo<DueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OrderTableDue, LowerSlotWinsAndStartedIsPassedOver) {
    constexpr std::int64_t now = 1000;
    OrderTable table;
    table.AddItem(Order("later", now + 100));
    table.AddItem(Order("first-due", now + 5));
    // This order is due sooner than the one in slot 1, but the search goes by slot and not by
    // time, so slot 1 is still the answer.
    table.AddItem(Order("second-due", now + 1));
    EXPECT_EQ(table.FindDueItem(now), 1);
    // A started order no longer counts as due, which lets the next search reach slot 2.
    table.Item(1).Started = 1;
    EXPECT_EQ(table.FindDueItem(now), 2);
}

TEST(OrderTableReorder, SlotRHoldsWhatRowRShowed) {
    OrderTable table;
    for (const char* id : {"a", "b", "c"}) table.AddItem(Order(id));
    table.Item(0).Options[0] = Option("color", "red");
    table.Item(0).OptionCount = 1;
    table.Item(2).Status = "done";
    // Element r names the old slot that moves to slot r, so {2, 0, 1} turns a, b, c into c, a, b.
    // Read the other way round, as old slot to new slot, it would give b, c, a.
    table.ReorderToRows({2, 0, 1});
    EXPECT_EQ(table.Item(0).ID, "c");
    EXPECT_EQ(table.Item(0).Status, "done");
    EXPECT_EQ(table.Item(1).ID, "a");
    EXPECT_EQ(table.Item(1).OptionCount, 1);
    EXPECT_EQ(table.Item(1).Options[0].ChoiceValues, (std::vector<std::string>{"red", "other"}));
    EXPECT_EQ(table.Item(2).ID, "b");
    EXPECT_EQ(table.Item(2).OptionCount, 0);
}

}  // namespace
}  // namespace kiboro::core
