/*
 * Checks the rules for entering an order in two groups: its time and quantity against the orders
 * already in a table, and its chosen options against the item read from the page. Small builders
 * make the data: Variant and ItemOpt make single options, WithOptions puts them into an item, and
 * the same builders serve the page side (with lists of values) and the order side (with a chosen
 * value). The case tables expect the exact refusal, so they also fix which rule is told first when
 * several are broken. The remaining tests cover the search for a combination by places in the
 * lists, the state of a single value given the other choices, and the sentences shown. The current
 * time is passed in as a constant, and no test relies on another having run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "item/OrderEntryCheck.h"
#include "text/Cp932.h"

namespace kiboro {

using core::ItemOption;
using core::OrderItem;

// GoogleTest finds this overload by argument-dependent lookup, which does not look into an unnamed
// namespace; that is why it stands outside the one below. With it a failed comparison shows the
// name of the refusal instead of a bare value. A new enumerator needs a case here, or nothing is
// printed for it.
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
        case OrderEntryRefusal::TooManyChoices:
            *os << "TooManyChoices";
            return;
        case OrderEntryRefusal::VariantMissing:
            *os << "VariantMissing";
            return;
        case OrderEntryRefusal::NoSuchVariant:
            *os << "NoSuchVariant";
            return;
        case OrderEntryRefusal::VariantSoldOut:
            *os << "VariantSoldOut";
            return;
        case OrderEntryRefusal::FreeTextOption:
            *os << "FreeTextOption";
            return;
        case OrderEntryRefusal::OptionMissing:
            *os << "OptionMissing";
            return;
    }
}

namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kNoon = kNow + 7200;  // slot 0
constexpr std::int64_t kMine = kNoon + 600;  // slot 1, the order a change works on
constexpr std::int64_t kDone = kNow + 3600;  // slot 2, already ordered
// Has to match the place of "MINE" in the list of SetUp, because orders are addressed by their
// slot.
constexpr int kMineSlot = 1;
// A negative index stands for an order not yet in the table, so no slot is left out of the
// comparison.
constexpr int kNewOrder = -1;
// Lies 300 seconds after kNoon and 300 before kMine, ten times the distance required, so a case at
// this time can fail on its quantity only.
constexpr std::int64_t kFar = kNoon + 300;  // far from every order

// The changeIndex is kNewOrder or the slot of the order being changed. An empty refusal means the
// entry is accepted.
struct EntryCase {
    const char* name;
    int changeIndex;
    std::int64_t orderTime;
    std::int32_t quantity;
    std::optional<OrderEntryRefusal> refusal;
};

class OrderEntryCheckTest : public testing::TestWithParam<EntryCase> {
  protected:
    // GoogleTest builds a new fixture for each case, so the table starts empty and is filled alike
    // each time.
    void SetUp() override {
        // The order of the list gives the slots: NOON 0, MINE 1, DONE 2. Putting an order in front
        // of MINE would make kMineSlot point at the wrong one.
        for (const auto& [id, time, status] : {std::tuple{"NOON", kNoon, ""}, std::tuple{"MINE", kMine, ""},
                                               std::tuple{"DONE", kDone, "done"}}) {
            OrderItem item;
            item.ID = id;
            item.OrderTime = time;
            item.OrderCnt = 1;
            item.Status = status;
            Orders_.AddItem(item);
        }
    }
    core::OrderTable Orders_;
};

TEST_P(OrderEntryCheckTest, RefusesTheFirstRuleBroken) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(CheckOrderEntry(Orders_, c.changeIndex, c.orderTime, c.quantity, kNow), c.refusal);
}

using enum OrderEntryRefusal;

// Both sides of each limit are covered: 10 seconds ahead passes and 9 does not, 30 seconds from
// another order passes in both directions and 29 does not, 1 and 99 pass while 0 and 100 do not.
// The time rules come before the quantity: kNow + 9 with quantity 0 gives TooEarly, kNoon with 100
// gives TooClose. kMine + 5 passes when slot 1 itself is changed, as NOON is 595 seconds away, but
// a new order there is 5 seconds from MINE and is refused.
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
    core::OrderTable orders;
    OrderItem first;
    first.ID = "FIRST";
    first.OrderTime = kNoon;
    orders.AddItem(first);
    // Exactly one window after the first order: taken from the table's own constant, so the test
    // follows if the window changes.
    const std::int64_t second = kNoon + core::OrderTable::kDueWindowSeconds;
    // Without this acceptance the search below would say nothing about orders the check lets
    // through, so the test stops here if it fails.
    ASSERT_EQ(CheckOrderEntry(orders, kNewOrder, second, 1, kNow), std::nullopt);
    OrderItem next = first;
    next.ID = "SECOND";
    next.OrderTime = second;
    orders.AddItem(next);
    // Steps second by second from two windows before the first order up to the time of the second,
    // which covers the whole stretch in which the first one can come due ahead of it.
    for (std::int64_t now = kNoon - 2 * core::OrderTable::kDueWindowSeconds; now <= second; ++now) {
        const int due = orders.FindDueItem(now);
        // A negative index means nothing is due at this second, so there is no pair to test.
        if (due < 0) continue;
        // With the one found out of the way, nothing else may be due at the same moment.
        orders.Item(due).Started = 1;
        EXPECT_EQ(orders.FindDueItem(now), -1) << "both due at noon + " << now - kNoon;
        // Put back so that the next second starts again with both orders waiting; left at 1, the
        // order would drop out of the search for the rest of the loop.
        orders.Item(due).Started = 0;
    }
}

// --- the variant choice of an item read from today's page ---

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// Serves both sides: a page's selector gets its list of values and no choice, an order's selector
// gets an empty list and the value chosen.
ItemOption Variant(const char* label, std::initializer_list<const char*> values, const char* chosen = "") {
    ItemOption option;
    option.Type = "variant";
    option.Name = Sjis(label);
    for (const char* value : values) option.ChoiceValues.push_back(Sjis(value));
    // Shown texts equal the values, so no case here depends on a difference between the two.
    option.ChoiceTexts = option.ChoiceValues;
    option.Value = Sjis(chosen);
    return option;
}

// Works on its own copy of the item and starts the count at 0, so options set earlier are
// replaced, not added to. ReadTeeWith relies on that when it passes an item that already has two.
// The caller keeps the list within the size of Options.
OrderItem WithOptions(OrderItem item, const std::vector<ItemOption>& options) {
    item.OptionCount = 0;
    for (const ItemOption& option : options)
        item.Options[static_cast<std::size_t>(item.OptionCount++)] = option;
    return item;
}

// カラー (レッド, ブルー) × サイズ (M, L): レッド×L is not offered, ブルー×M is sold out.
OrderItem ReadTee() {
    OrderItem read;
    read.ID = "10000101";
    read.Design = core::PageDesign::App;
    // The labels of each entry follow the order in which the selectors are placed below, カラー first
    // and then サイズ. The pair レッド × L has no entry at all, which is how "not offered" is told from
    // "sold out".
    read.Skus = {{"red-M", {Sjis("レッド"), "M"}, false},
                 {"blue-M", {Sjis("ブルー"), "M"}, true},
                 {"blue-L", {Sjis("ブルー"), "L"}, false}};
    return WithOptions(read, {Variant("カラー", {"レッド", "ブルー"}), Variant("サイズ", {"M", "L"})});
}

// An item option (項目選択肢) of today's page.
ItemOption ItemOpt(const char* label, std::initializer_list<const char*> values, bool required,
                   const char* chosen = "") {
    // Reuses Variant for the conversion and the lists, then overwrites the type so that the option
    // takes no part in a combination.
    ItemOption option = Variant(label, values, chosen);
    option.Type = "itemOption";
    option.Required = required;
    // No values makes the option free text. That also marks an order's ラッピング, which is built
    // without a list; RequiredOptionChosen is accepted all the same, so a mark on the order's side
    // does not cause a refusal.
    option.FreeText = option.ChoiceValues.empty();
    return option;
}

// Lists the two selectors again because WithOptions replaces what ReadTee had set; the
// combinations of ReadTee are kept. The item options come after the selectors.
OrderItem ReadTeeWith(const std::vector<ItemOption>& itemOptions) {
    std::vector<ItemOption> options = {Variant("カラー", {"レッド", "ブルー"}),
                                       Variant("サイズ", {"M", "L"})};
    options.insert(options.end(), itemOptions.begin(), itemOptions.end());
    return WithOptions(ReadTee(), options);
}

// カラー (ネイビー❤, ネイビー♡: alike in CP932) × サイズ (M); ネイビー♡ × M is sold out.
OrderItem ReadHearts() {
    OrderItem read;
    read.ID = "10000109";
    read.Design = core::PageDesign::App;
    ItemOption color = Variant("カラー", {"ネイビー❤", "ネイビー♡"});
    // The CP932 values of the two colors are both "ネイビー?", so the whole labels are kept beside
    // them in the same order.
    color.ChoiceTextsUtf8 = {"ネイビー❤", "ネイビー♡"};
    ItemOption size = Variant("サイズ", {"M"});
    size.ChoiceTextsUtf8 = {"M"};
    // In CP932 both entries read "ネイビー?" and "M"; the id and the UTF-8 labels in the fourth field
    // tell them apart. One is in stock and the other sold out, so taking the wrong one changes the
    // result.
    read.Skus = {{"navy-heart-M", {Sjis("ネイビー?"), "M"}, false, {"ネイビー❤", "M"}},
                 {"navy-white-heart-M", {Sjis("ネイビー?"), "M"}, true, {"ネイビー♡", "M"}}};
    return WithOptions(read, {color, size});
}

OrderItem WithId(OrderItem order, const char* variantId) {
    order.VariantId = variantId;
    return order;
}

// An item without selectors still has one combination, with no labels. An order that chooses
// nothing matches it, so its stock is checked the same way.
OrderItem ReadSingle(bool soldOut) {
    OrderItem read;
    read.ID = "10000102";
    read.Design = core::PageDesign::App;
    read.Skus = {{"single", {}, soldOut}};
    return read;
}

// An order with nothing but its options: the item has no ID set, so the choice checks are shown to
// work without one.
OrderItem Chosen(const std::vector<ItemOption>& options) { return WithOptions(OrderItem{}, options); }

// The refusal and the combination found are independent. A sold-out choice has both, since the
// combination exists, and so has an item with too many options; a choice that matches nothing has
// a refusal and nullptr.
struct VariantCase {
    const char* name;
    OrderItem read;
    OrderItem order;
    std::optional<OrderEntryRefusal> refusal;
    const char* sentence;   // UTF-8; for a refusal
    const char* variantId;  // the combination found; nullptr for none
};

class VariantChoiceTest : public testing::TestWithParam<VariantCase> {};

// Puts the same page and order through the check, the sentence and the search, so the three are
// held to agree on each case.
TEST_P(VariantChoiceTest, RefusesWhatCannotBeOrderedWithItsSentence) {
    const VariantCase& c = GetParam();
    EXPECT_EQ(CheckItemChoices(c.read, c.order), c.refusal);
    if (c.refusal) {
        // The page and the order are passed along because some sentences name an option, as
        // 「サイズ」を選択してください。 does.
        EXPECT_EQ(Cp932ToUtf8(DescribeOrderEntryRefusal(*c.refusal, c.read, c.order)), c.sentence);
    }
    const core::ItemSku* sku = FindChosenSku(c.read, c.order);
    // Both sides become optional strings: that compares the text of the ids, where two char
    // pointers would be compared by address, and lets a missing combination equal a nullptr in the
    // table.
    EXPECT_EQ(sku ? std::optional<std::string>(sku->VariantId) : std::nullopt,
              c.variantId ? std::optional<std::string>(c.variantId) : std::nullopt);
}

using enum OrderEntryRefusal;
// The order's side of the selectors: a label and the value chosen, with no list of values.
const ItemOption kRed = Variant("カラー", {}, "レッド");
const ItemOption kBlue = Variant("カラー", {}, "ブルー");
const ItemOption kM = Variant("サイズ", {}, "M");
const ItemOption kL = Variant("サイズ", {}, "L");
const char* const kNoSuch = "選択した組み合わせの商品はありません。";

// Names the selectors "0", "1" and so on, each with the single value "a", and offers one
// combination made of as many "a" labels. A count of 2 gives the selectors "0" and "1" and the
// entry {"a", "a"}. AllA chooses exactly that, so only the number of selectors can be refused.
OrderItem ReadWithSelectors(int count) {
    std::vector<ItemOption> selectors;
    for (int i = 0; i < count; ++i) selectors.push_back(Variant(std::to_string(i).c_str(), {"a"}));
    OrderItem read = WithOptions(ReadTee(), selectors);
    // Replaces the three combinations of ReadTee, whose two labels would not fit another number of
    // selectors.
    read.Skus = {{"all-a", std::vector<std::string>(static_cast<std::size_t>(count), "a"), false}};
    return read;
}

// Keeps the selectors and drops the combinations: レッド and M are still listed as values, but no
// pair of them can be ordered.
OrderItem NoSkus() {
    OrderItem read = ReadTee();
    read.Skus.clear();
    return read;
}

// Uses the same numbered labels as ReadWithSelectors; a choice under another label would count as
// a selector the page does not have.
std::vector<ItemOption> AllA(int count) {
    std::vector<ItemOption> chosen;
    for (int i = 0; i < count; ++i) chosen.push_back(Variant(std::to_string(i).c_str(), {}, "a"));
    return chosen;
}

// Several cases break two rules to fix the order: a required free text is told before the missing
// サイズ, and a sold-out combination before a missing ラッピング. The slots are counted from the page, not
// from the order: two selectors and two item options make 4 and pass, while a third option makes 5
// and is refused although the order chooses only one of them. With an id the labels do not matter,
// and an id that is gone is not replaced by a search through the labels. Without an id, "ネイビー?"
// fits both hearts and is refused.
INSTANTIATE_TEST_SUITE_P(
    Choices, VariantChoiceTest,
    testing::Values(
        VariantCase{"AnOfferedCombination", ReadTee(), Chosen({kRed, kM}), std::nullopt, "", "red-M"},
        VariantCase{"FoundByLabelInAnyOrder", ReadTee(), Chosen({kL, kBlue}), std::nullopt, "", "blue-L"},
        VariantCase{"SoldOut", ReadTee(), Chosen({kBlue, kM}), VariantSoldOut,
                    "選択した組み合わせは売り切れです。", "blue-M"},
        VariantCase{"NotOffered", ReadTee(), Chosen({kRed, kL}), NoSuchVariant, kNoSuch, nullptr},
        VariantCase{"ASelectorLeftOut", ReadTee(), Chosen({kRed}), VariantMissing,
                    "「サイズ」を選択してください。", nullptr},
        VariantCase{"ASelectorWithoutAValue", ReadTee(), Chosen({Variant("カラー", {}), kM}), VariantMissing,
                    "「カラー」を選択してください。", nullptr},
        VariantCase{"AValueTheSelectorDoesNotHave", ReadTee(),
                    Chosen({Variant("カラー", {}, "グリーン"), kM}), NoSuchVariant, kNoSuch, nullptr},
        VariantCase{"ASelectorThePageDoesNotHave", ReadTee(), Chosen({kRed, kM, Variant("素材", {}, "綿")}),
                    NoSuchVariant, kNoSuch, nullptr},
        VariantCase{"SingleItem", ReadSingle(false), OrderItem{}, std::nullopt, "", "single"},
        VariantCase{"SingleItemSoldOut", ReadSingle(true), OrderItem{}, VariantSoldOut,
                    "選択した組み合わせは売り切れです。", "single"},
        VariantCase{"NoCombinationOnThePage", NoSkus(), Chosen({kRed, kM}), NoSuchVariant, kNoSuch, nullptr},
        VariantCase{"AsManySelectorsAsAreStored", ReadWithSelectors(core::kStoredOptions),
                    Chosen(AllA(core::kStoredOptions)), std::nullopt, "", "all-a"},
        VariantCase{"MoreSelectorsThanAreStored", ReadWithSelectors(core::kStoredOptions + 1),
                    Chosen(AllA(core::kStoredOptions + 1)), TooManyChoices,
                    "選択する項目が4つを超える商品は登録できません。", "all-a"},
        VariantCase{"ClassicItem", OrderItem{}, Chosen({}), std::nullopt, "", nullptr},
        VariantCase{"RequiredOptionChosen", ReadTeeWith({ItemOpt("ラッピング", {"なし", "あり"}, true)}),
                    Chosen({kRed, kM, ItemOpt("ラッピング", {}, true, "あり")}), std::nullopt, "", "red-M"},
        VariantCase{"RequiredOptionLeftOut", ReadTeeWith({ItemOpt("ラッピング", {"なし", "あり"}, true)}),
                    Chosen({kRed, kM}), OptionMissing, "「ラッピング」を選択してください。", "red-M"},
        VariantCase{"TheVariantsAreToldBeforeTheOptions",
                    ReadTeeWith({ItemOpt("ラッピング", {"なし", "あり"}, true)}), Chosen({kBlue, kM}),
                    VariantSoldOut, "選択した組み合わせは売り切れです。", "blue-M"},
        VariantCase{"OptionalOptionLeftOut", ReadTeeWith({ItemOpt("ラッピング", {"なし", "あり"}, false)}),
                    Chosen({kRed, kM}), std::nullopt, "", "red-M"},
        VariantCase{"RequiredFreeTextBeforeAll", ReadTeeWith({ItemOpt("名入れ", {}, true)}), Chosen({kRed}),
                    FreeTextOption,
                    "「名入れ」は自由入力の項目で、kiboroでは入力できないため、この商品は登録できません。",
                    nullptr},
        VariantCase{"OptionalFreeText", ReadTeeWith({ItemOpt("名入れ", {}, false)}), Chosen({kRed, kM}),
                    std::nullopt, "", "red-M"},
        VariantCase{"VariantsAndOptionsFillTheFourSlots",
                    ReadTeeWith({ItemOpt("ラッピング", {"なし"}, true), ItemOpt("のし", {"なし"}, false)}),
                    Chosen({kRed, kM, ItemOpt("ラッピング", {}, true, "なし")}), std::nullopt, "", "red-M"},
        VariantCase{"VariantsAndOptionsBeyondTheFourSlots",
                    ReadTeeWith({ItemOpt("ラッピング", {"なし"}, true), ItemOpt("のし", {"なし"}, false),
                                 ItemOpt("袋", {"なし"}, false)}),
                    Chosen({kRed, kM, ItemOpt("ラッピング", {}, true, "なし")}), TooManyChoices,
                    "選択する項目が4つを超える商品は登録できません。", "red-M"},
        VariantCase{"ByItsIdWhateverCp932MadeOfItsLabels", ReadHearts(),
                    WithId(Chosen({Variant("カラー", {}, "ネイビー?"), kM}), "navy-heart-M"), std::nullopt,
                    "", "navy-heart-M"},
        VariantCase{"ByItsIdWithoutItsLabels", ReadHearts(), WithId(Chosen({}), "navy-heart-M"), std::nullopt,
                    "", "navy-heart-M"},
        VariantCase{"ByItsIdSoldOut", ReadHearts(), WithId(Chosen({}), "navy-white-heart-M"), VariantSoldOut,
                    "選択した組み合わせは売り切れです。", "navy-white-heart-M"},
        VariantCase{"ByAnIdNoLongerOffered", ReadHearts(),
                    WithId(Chosen({Variant("カラー", {}, "ネイビー?"), kM}), "navy-M"), NoSuchVariant,
                    kNoSuch, nullptr},
        VariantCase{"WithoutAnIdByLabelsCp932CannotTellApart", ReadHearts(),
                    Chosen({Variant("カラー", {}, "ネイビー?"), kM}), NoSuchVariant, kNoSuch, nullptr},
        VariantCase{"AVariantOnAClassicItem", OrderItem{}, Chosen({kRed}), NoSuchVariant, kNoSuch, nullptr}),
    [](const testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

// The dialog and `kiboro add` name a combination by the values chosen, compared whole.
TEST(FindSkuOfChoicesTest, ComparesTheLabelsAsThePageWritesThem) {
    // Each entry of chosen is a place in a selector's list of values, one per selector: {1, 0} is
    // the second color, ネイビー♡, with the first size, M. Place 2 in a list of two, a list that is
    // too short and one that is too long must each give no combination.
    const OrderItem read = ReadHearts();
    const struct {
        const char* name;
        std::vector<std::size_t> chosen;
        const char* variantId;
    } cases[] = {
        {"the heart", {0, 0}, "navy-heart-M"},
        {"the white heart, alike in CP932", {1, 0}, "navy-white-heart-M"},
        {"no such value", {2, 0}, nullptr},
        {"a selector not chosen", {0}, nullptr},
        {"more than the selectors", {0, 0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        const core::ItemSku* sku = FindSkuOfChoices(read, c.chosen);
        EXPECT_EQ(sku ? std::optional<std::string>(sku->VariantId) : std::nullopt,
                  c.variantId ? std::optional<std::string>(c.variantId) : std::nullopt)
            << c.name;
    }
    // An item without selectors is found with an empty list, which is complete for it, unlike {0}
    // for the two selectors above.
    EXPECT_EQ(FindSkuOfChoices(ReadSingle(false), {})->VariantId, "single");
}

// What the add dialog offers in one variant list, given the values chosen in the others.
TEST(VariantValueStateTest, OfferedWithTheOtherChoicesAndSoldOutWhenAllItsCombinationsAre) {
    // Each case holds one value per selector, with an empty string for one not yet chosen, then
    // the selector and the value asked about. With blue chosen, M has only blue-M, which is sold
    // out, so it is offered and sold out; with red, L has no combination and is not offered. The
    // choice in the asked selector itself is left out: {blue, "L"} asked about M gives the same as
    // {blue, ""}.
    const OrderItem read = ReadTee();
    const std::string red = Sjis("レッド");
    const std::string blue = Sjis("ブルー");
    const struct {
        const char* name;
        std::vector<std::string> chosen;
        std::size_t selector;
        std::string value;
        bool offered;
        bool soldOut;
    } cases[] = {
        {"nothing chosen: L with blue", {"", ""}, 1, "L", true, false},
        {"with blue, M is sold out", {blue, ""}, 1, "M", true, true},
        {"with red, L is no combination", {red, ""}, 1, "L", false, false},
        {"with M, blue is sold out", {"", "M"}, 0, blue, true, true},
        {"with M, red is in stock", {"", "M"}, 0, red, true, false},
        {"with L, red is no combination", {"", "L"}, 0, red, false, false},
        {"its own selector's choice is not looked at", {blue, "L"}, 1, "M", true, true},
        {"a value the selector does not have", {"", ""}, 1, "XL", false, false},
        {"a selector beyond the combinations", {"", "", ""}, 2, "x", false, false},
    };
    for (const auto& c : cases) {
        const VariantValueState state = StateOfVariantValue(read, c.chosen, c.selector, c.value);
        EXPECT_EQ(state.offered, c.offered) << c.name;
        // Stays false for a value that is not offered: sold out is said only of a combination that
        // exists.
        EXPECT_EQ(state.soldOut, c.soldOut) << c.name;
    }
}

TEST(OrderEntrySentences, TheTimeAndQuantityRefusals) {
    // An empty item stands for both the page and the order, as these three sentences take nothing
    // from either. Their numbers are the limits tried in the Entries table above, so a changed
    // limit has to be changed in the sentence too.
    const OrderItem none;
    EXPECT_EQ(Cp932ToUtf8(DescribeOrderEntryRefusal(TooEarly, none, none)),
              "動作日時は現在より10秒以上後にしてください。");
    EXPECT_EQ(Cp932ToUtf8(DescribeOrderEntryRefusal(TooClose, none, none)),
              "すでに登録されている動作日時から30秒以上間を開けてください。");
    EXPECT_EQ(Cp932ToUtf8(DescribeOrderEntryRefusal(QuantityOutOfRange, none, none)),
              "個数は1～99にしてください。");
}

}  // namespace
}  // namespace kiboro
