// The check of an order against its page as read now, and the choices `kiboro add` applies: tables
// of orders and pages, the sentences in UTF-8.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "item/OrderCheck.h"
#include "item/OrderChoices.h"
#include "text/Cp932.h"

namespace kiboro {

using core::ItemBuyable;
using core::OrderItem;

namespace {

// Passed as the current time to each check in these tests, so no result depends on the clock.
// Times count in seconds: kNow + 3600 is one hour later, kNow + 60 one minute.
constexpr std::int64_t kNow = 1'800'000'000;

// Takes UTF-8 literals and stores CP932, the form the checked items keep their strings in. Without
// texts, ChoiceTexts stays empty and the value itself is what gets shown, as with the color 赤. The
// type starts as "select"; callers overwrite it for other kinds.
core::ItemOption Group(const char* name, std::vector<std::string> values,
                       std::vector<std::string> texts = {}) {
    core::ItemOption option;
    option.Type = "select";
    option.Name = Utf8ToCp932(name);
    // Values and texts are parallel lists: place 1 of size is the value "M" and the text "Mサイズ". A
    // caller that gives texts has to give them in the order of the values.
    for (std::string& value : values) option.ChoiceValues.push_back(Utf8ToCp932(value));
    for (std::string& text : texts) option.ChoiceTexts.push_back(Utf8ToCp932(text));
    return option;
}

// The item a page offers: 10000001 with a size select (S, M, L shown as ...サイズ) and color radios.
OrderItem PageItem() {
    OrderItem item;
    item.ID = "10000001";
    item.Options[0] = Group("size", {"S", "M", "L"}, {"Sサイズ", "Mサイズ", "Lサイズ"});
    item.Options[1] = Group("color", {"赤", "青"});
    item.Options[1].Type = "radio";
    // The count has to follow the slots filled above, since it tells how many entries of Options
    // are in use.
    item.OptionCount = 2;
    return item;
}

// Starts from the page's own item, so the ID and the option names match and only the chosen values
// can differ. The arguments are stored values such as "M", not shown texts such as "Mサイズ".
OrderItem Order(const char* size, const char* color) {
    OrderItem order = PageItem();
    order.Options[0].Value = Utf8ToCp932(size);
    order.Options[1].Value = Utf8ToCp932(color);
    order.OrderTime = kNow + 3600;
    return order;
}

// A classic page never asks whether the profile is signed in.
bool AskedNever() {
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has
    // to be returned for the check to go on.
    ADD_FAILURE() << "signed-in state asked for a classic page";
    return false;
}

// Today's page of item 20000001: カラー (レッド, ブルー) × サイズ (M, L); ブルー × L sold out, レッド × L
// not offered.
OrderItem AppItem() {
    OrderItem item;
    item.ID = "20000001";
    item.Design = core::PageDesign::App;
    // Yes without a sale notice is what the table expects to come out as OnSale; AppWith varies
    // exactly these two fields.
    item.Buyable = ItemBuyable::Yes;
    item.Options[0] = Group("カラー", {"レッド", "ブルー"}, {"レッド", "ブルー"});
    item.Options[1] = Group("サイズ", {"M", "L"}, {"M", "L"});
    // Group made both "select". The variant type marks the options whose values together name one
    // entry of Skus; first(2) keeps the loop to the slots filled so far.
    for (core::ItemOption& option : std::span(item.Options).first(2))
        option.Type = std::string(core::kVariantOptionType);
    item.OptionCount = 2;
    // Each entry holds its id, one CP932 label per variant option in the order of Options, and
    // whether it is sold out. Leaving out レッド × L means "not offered", while listing ブルー × L with
    // true means "sold out"; the check answers the two with different sentences. "M" and "L" are
    // ASCII and need no conversion.
    item.Skus = {{"rm", {Utf8ToCp932("レッド"), "M"}, false},
                 {"bm", {Utf8ToCp932("ブルー"), "M"}, false},
                 {"bl", {Utf8ToCp932("ブルー"), "L"}, true}};
    return item;
}

// Sets no VariantId, so the combination has to be found through the two labels: ブルー and M lead to
// "bm", レッド and L to no entry.
OrderItem AppOrder(const char* color, const char* size) {
    OrderItem order = AppItem();
    order.Options[0].Value = Utf8ToCp932(color);
    order.Options[1].Value = Utf8ToCp932(size);
    order.OrderTime = kNow + 3600;
    return order;
}

// The same page with a ラッピング option (なし, あり).
OrderItem AppItemWrapped(std::vector<std::string> wrappings = {"なし", "あり"}) {
    // Builds on AppItem, so the two variant options and their combinations stay as they are and
    // only slot 2 is new. Passing a shorter list, such as なし alone, gives a page that has dropped
    // a choice the order still holds.
    OrderItem item = AppItem();
    item.Options[2] = Group("ラッピング", wrappings, wrappings);
    item.Options[2].Type = std::string(core::kItemOptionType);
    item.Options[2].Required = true;
    item.OptionCount = 3;
    return item;
}

// Picks ブルー × M, which is in stock, so a problem found can only come from the wrapping or from the
// id. The wrapping option carries a chosen value but no list of choices: what is offered is judged
// by the page. With the id "gone" the labels would still lead to "bm", yet the case expects the
// combination to be missing, so a stored id is not replaced by a search through the labels.
OrderItem AppOrderWrapped(const char* wrapping, const char* variantId = "") {
    OrderItem order = AppOrder("ブルー", "M");
    order.Options[2] = Group("ラッピング", {});
    order.Options[2].Type = std::string(core::kItemOptionType);
    order.Options[2].Value = Utf8ToCp932(wrapping);
    order.OptionCount = 3;
    order.VariantId = variantId;
    return order;
}

// The order of a combination by its id, with labels that tell nothing (as CP932 keeps a label it
// cannot hold).
OrderItem AppOrderById(const char* variantId) {
    // "?" is a label of no combination, so a clean result for "bm" shows that the id alone
    // decides.
    OrderItem order = AppOrder("?", "?");
    order.VariantId = variantId;
    return order;
}

// Leaves the combinations untouched: with ItemBuyable::No, ブルー × M is still in stock on its own,
// and the one problem expected is that the item as a whole is sold out.
OrderItem AppWith(ItemBuyable buyable, const char* saleNotice = "") {
    OrderItem item = AppItem();
    item.Buyable = buyable;
    item.SaleNotice = Utf8ToCp932(saleNotice);
    return item;
}

// One order, the page it is held against and the complete result. The name becomes part of the
// test's name, so GoogleTest needs it unique and made of letters, digits and underscores. The
// problems are compared as a whole list, so an extra sentence or another order fails too.
struct AppCase {
    const char* name;
    OrderItem order;
    OrderItem page;
    bool signedIn;
    SaleState sale;
    std::string saleWords;
    std::vector<std::string> problems;  // UTF-8
};

class AppOrderCheckTest : public testing::TestWithParam<AppCase> {};

// Runs the check with a callback that counts its calls. Each case expects exactly one question
// about the signed-in state, also when the item is sold out or its state is unknown.
TEST_P(AppOrderCheckTest, FindingsAndProblems) {
    const AppCase& c = GetParam();
    int asked = 0;
    const OrderFindings findings = CheckOrderAgainstPage(
        c.order, PageSeen{true, {c.page}},
        [&] {
            ++asked;
            return c.signedIn;
        },
        kNow);
    EXPECT_EQ(findings.Design, core::PageDesign::App);
    EXPECT_TRUE(findings.Found);
    EXPECT_EQ(SaleWord(findings.Sale), SaleWord(c.sale));
    EXPECT_EQ(Cp932ToUtf8(findings.SaleWords), c.saleWords);
    // The finding is an optional, and an answer of false is not the same as no answer:
    // NotSignedInIsAProblem expects an optional that holds false, where an empty one would mean
    // the question was not asked.
    EXPECT_EQ(findings.SignedIn, std::optional<bool>(c.signedIn));
    EXPECT_EQ(asked, 1);
    std::vector<std::string> problems;
    // The findings are CP932 while the expected sentences are UTF-8 literals, so they are
    // converted before the comparison.
    for (const std::string& problem : findings.Problems) problems.push_back(Cp932ToUtf8(problem));
    EXPECT_EQ(problems, c.problems);
}

// The cases vary one thing at a time around ブルー × M, which is on sale. A notice on a buyable item
// gives BeforeSale and no problem, and an unknown buyable state gives Unknown and no problem
// either. A wrapping value missing from the page's list and a wrapping option missing altogether
// lead to the same sentence, which names both the option and the value.
INSTANTIATE_TEST_SUITE_P(
    Pages, AppOrderCheckTest,
    testing::Values(
        AppCase{"OnSaleSignedIn", AppOrder("ブルー", "M"), AppItem(), true, SaleState::OnSale, "", {}},
        AppCase{"NotSignedInIsAProblem",
                AppOrder("ブルー", "M"),
                AppItem(),
                false,
                SaleState::OnSale,
                "",
                {"マーケットにログインしていません。"}},
        AppCase{"BeforeSaleWithThePagesWordsIsNoProblem",
                AppOrder("ブルー", "M"),
                AppWith(ItemBuyable::Yes, "販売期間前です"),
                true,
                SaleState::BeforeSale,
                "販売期間前です",
                {}},
        AppCase{"ChosenCombinationSoldOut",
                AppOrder("ブルー", "L"),
                AppItem(),
                true,
                SaleState::OnSale,
                "",
                {"選択した組み合わせは売り切れです。"}},
        AppCase{"ChosenCombinationNoLongerOffered",
                AppOrder("レッド", "L"),
                AppItem(),
                true,
                SaleState::OnSale,
                "",
                {"選択した組み合わせの商品はありません。"}},
        AppCase{"ItemSoldOut",
                AppOrder("ブルー", "M"),
                AppWith(ItemBuyable::No),
                true,
                SaleState::SoldOut,
                "",
                {"商品は売り切れです。"}},
        AppCase{"ItemOptionValueNoLongerOffered",
                AppOrderWrapped("あり"),
                AppItemWrapped({"なし"}),
                true,
                SaleState::OnSale,
                "",
                {"「ラッピング」の「あり」は選べなくなっています。"}},
        AppCase{"ItemOptionGoneFromThePage",
                AppOrderWrapped("あり"),
                AppItem(),
                true,
                SaleState::OnSale,
                "",
                {"「ラッピング」の「あり」は選べなくなっています。"}},
        AppCase{"RequiredItemOptionChosen",
                AppOrderWrapped("あり"),
                AppItemWrapped(),
                true,
                SaleState::OnSale,
                "",
                {}},
        AppCase{"ByItsIdLabelsAreNoProblem", AppOrderById("bm"), AppItem(), true, SaleState::OnSale, "", {}},
        AppCase{"ByItsIdSoldOut",
                AppOrderById("bl"),
                AppItem(),
                true,
                SaleState::OnSale,
                "",
                {"選択した組み合わせは売り切れです。"}},
        AppCase{"ItsIdNoLongerOffered",
                AppOrderWrapped("あり", "gone"),
                AppItemWrapped(),
                true,
                SaleState::OnSale,
                "",
                {"選択した組み合わせの商品はありません。"}},
        AppCase{"BuyableNotTold",
                AppOrder("ブルー", "M"),
                AppWith(ItemBuyable::Unknown),
                true,
                SaleState::Unknown,
                "",
                {}}),
    [](const testing::TestParamInfo<AppCase>& info) { return std::string(info.param.name); });

// pageRead and pageItems are separate because an unread page and a page without items are
// different findings: both have an empty list, but each has its own sentence. In both, found is
// false and the sale state Unknown.
struct CheckCase {
    const char* name;
    OrderItem order;
    bool pageRead;
    std::vector<OrderItem> pageItems;
    bool found;
    SaleState sale;
    std::vector<std::string> problems;  // UTF-8
};

class OrderCheckTest : public testing::TestWithParam<CheckCase> {};

// Passes AskedNever as the callback, so a classic page that leads to the signed-in question fails
// the test even if the findings are right.
TEST_P(OrderCheckTest, FindingsAndProblems) {
    const CheckCase& c = GetParam();
    const OrderFindings findings =
        CheckOrderAgainstPage(c.order, PageSeen{c.pageRead, c.pageItems}, AskedNever, kNow);
    EXPECT_EQ(findings.Found, c.found);
    EXPECT_EQ(SaleWord(findings.Sale), SaleWord(c.sale));
    // Holds for the cases without a matching item as well: with no item to take the design from,
    // Classic is the expected answer.
    EXPECT_EQ(findings.Design, core::PageDesign::Classic);
    EXPECT_FALSE(findings.SignedIn.has_value());  // asked only of app pages
    std::vector<std::string> problems;
    for (const std::string& problem : findings.Problems) problems.push_back(Cp932ToUtf8(problem));
    EXPECT_EQ(problems, c.problems);
}

// The start is inclusive. A start of kNow + 60 is still BeforeSale at kNow, while a start of
// exactly kNow is already OnSale.
OrderItem WithSaleStart(std::int64_t start) {
    OrderItem item = PageItem();
    item.SaleStart = start;
    return item;
}

// The argument is the choice that stays beside S, not the one removed: with "L" the page offers S
// and L, and an order of M has lost its choice. The second text is fixed to Lサイズ, so it fits the
// value "L" only.
OrderItem WithoutChoice(const char* value) {
    OrderItem item = PageItem();
    item.Options[0] = Group("size", {"S", value}, {"Sサイズ", "Lサイズ"});
    return item;
}

// Differs from PageItem by its ID alone. A page holding just this item must give "not found"
// although its options would match the order, which pins the lookup to the ID.
OrderItem OtherItem() {
    OrderItem item = PageItem();
    item.ID = "10000002";
    return item;
}

// OnSaleWithItsChoices puts another item first on the page, so the ordered one has to be searched
// for and not taken from the front. A sale that has not begun is reported as a state, not as a
// problem, since the order's own time lies an hour ahead.
INSTANTIATE_TEST_SUITE_P(Pages, OrderCheckTest,
                         testing::Values(CheckCase{"OnSaleWithItsChoices",
                                                   Order("M", "青"),
                                                   true,
                                                   {OtherItem(), PageItem()},
                                                   true,
                                                   SaleState::OnSale,
                                                   {}},
                                         CheckCase{"BeforeItsTimeSaleIsNoProblem",
                                                   Order("M", "青"),
                                                   true,
                                                   {WithSaleStart(kNow + 60)},
                                                   true,
                                                   SaleState::BeforeSale,
                                                   {}},
                                         CheckCase{"TimeSaleStartedIsOnSale",
                                                   Order("M", "青"),
                                                   true,
                                                   {WithSaleStart(kNow)},
                                                   true,
                                                   SaleState::OnSale,
                                                   {}},
                                         CheckCase{"ChoiceNoLongerOffered",
                                                   Order("M", "青"),
                                                   true,
                                                   {WithoutChoice("L")},
                                                   true,
                                                   SaleState::OnSale,
                                                   {"「size」の「M」は選べなくなっています。"}},
                                         CheckCase{"ItemGoneFromThePage",
                                                   Order("M", "青"),
                                                   true,
                                                   {OtherItem()},
                                                   false,
                                                   SaleState::Unknown,
                                                   {"商品が商品ページにありません。"}},
                                         CheckCase{"ErrorPageOrNoItem",
                                                   Order("M", "青"),
                                                   true,
                                                   {},
                                                   false,
                                                   SaleState::Unknown,
                                                   {"商品が商品ページにありません。"}},
                                         CheckCase{"PageNotRead",
                                                   Order("M", "青"),
                                                   false,
                                                   {},
                                                   false,
                                                   SaleState::Unknown,
                                                   {"商品ページを読み込めませんでした。"}}),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.name);
                         });

// The order stores the value "L", and the finding carries the page's text for it, Lサイズ. The color
// group has no texts, so its value 赤 comes back unchanged.
TEST(OrderCheck, ChoicesAreShownAsThePageShowsThem) {
    const OrderFindings findings =
        CheckOrderAgainstPage(Order("L", "赤"), PageSeen{true, {PageItem()}}, AskedNever, kNow);
    // ASSERT stops the test here on a wrong count; the lines below index the vector and would
    // otherwise read past its end.
    ASSERT_EQ(findings.Choices.size(), 2u);
    EXPECT_EQ(Cp932ToUtf8(findings.Choices[0].Label), "size");
    EXPECT_EQ(Cp932ToUtf8(findings.Choices[0].Value), "Lサイズ");
    EXPECT_TRUE(findings.Choices[0].Offered);
    EXPECT_FALSE(findings.Choices[0].SoldOut);
    EXPECT_EQ(Cp932ToUtf8(findings.Choices[1].Value), "赤");
    EXPECT_TRUE(findings.Choices[1].Offered);
}

// The refusal decides what a case tests: empty means the choices must be applied, anything else is
// the exact sentence expected.
struct ChoiceCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> choices;  // UTF-8
    std::string refusal;                                       // UTF-8; empty when applied
};

// Applies the choices given to item: the sentence they are refused with, empty when applied.
std::string Refusal(OrderItem& item, const std::vector<std::pair<const char*, const char*>>& given) {
    // Hands the labels and values on in UTF-8, unconverted, although the item's own strings are
    // CP932. The item is changed in place, so a caller can look at the stored values after an
    // empty result.
    std::vector<OrderChoice> choices;
    for (const auto& [label, value] : given) choices.push_back({label, value});
    const std::optional<ChoiceRefusal> refusal = ApplyChoices(item, choices);
    return refusal ? DescribeChoiceRefusal(*refusal) : std::string();
}

class ApplyChoicesTest : public testing::TestWithParam<ChoiceCase> {};

// The accepted cases all choose M and 青, so one pair of expectations serves them. After a refusal
// the contents of the item are not looked at.
TEST_P(ApplyChoicesTest, AppliesOrRefusesWithOneSentence) {
    const ChoiceCase& c = GetParam();
    OrderItem item = PageItem();
    const std::string refusal = Refusal(item, c.choices);
    EXPECT_EQ(refusal, c.refusal);
    if (refusal.empty()) {
        // The stored value is "M" whether the choice was given as "M" or as "Mサイズ": a shown text
        // is accepted as input, but what is kept is the value behind it.
        EXPECT_EQ(item.Options[0].Value, "M");
        EXPECT_EQ(Cp932ToUtf8(item.Options[1].Value), "青");
    }
}

// On a classic item each group needs a choice, so size alone is refused and the sentence names
// color. In UnknownGroup both real groups are left without a choice, yet the unknown name is what
// gets told. The list in the UnknownValue sentence shows the page's texts, not the stored values.
INSTANTIATE_TEST_SUITE_P(
    Choices, ApplyChoicesTest,
    testing::Values(
        ChoiceCase{"ByShownText", {{"size", "Mサイズ"}, {"color", "青"}}, ""},
        ChoiceCase{"ByValueInAnyOrder", {{"color", "青"}, {"size", "M"}}, ""},
        ChoiceCase{"MissingGroup",
                   {{"size", "M"}},
                   "No choice is given for the option \"color\"; add --choose color=VALUE."},
        ChoiceCase{
            "UnknownGroup", {{"サイズ", "M"}}, "The item has no option \"サイズ\"; it has size, color."},
        ChoiceCase{"UnknownValue",
                   {{"size", "XL"}, {"color", "青"}},
                   "The option \"size\" has no choice \"XL\"; its choices are Sサイズ, Mサイズ, Lサイズ."},
        ChoiceCase{"ChosenTwice",
                   {{"size", "M"}, {"size", "L"}, {"color", "青"}},
                   "The option \"size\" is chosen more than once."}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Today's page: カラー (ネイビー❤, ネイビー♡: alike in CP932) with one combination each, a required
// ラッピング and a free-text 名入れ.
OrderItem AppItemWithHearts() {
    OrderItem item;
    item.ID = "20000002";
    item.Design = core::PageDesign::App;
    item.Options[0] = Group("カラー", {"ネイビー❤", "ネイビー♡"}, {"ネイビー❤", "ネイビー♡"});
    item.Options[0].Type = std::string(core::kVariantOptionType);
    // CP932 turns both hearts into "?", so ChoiceValues holds "ネイビー?" twice. These whole labels,
    // in the same order, are what still tells the two choices apart.
    item.Options[0].ChoiceTextsUtf8 = {"ネイビー❤", "ネイビー♡"};
    item.Options[1] = Group("ラッピング", {"なし", "あり"}, {"なし", "あり"});
    item.Options[1].Type = std::string(core::kItemOptionType);
    item.Options[1].ChoiceTextsUtf8 = {"なし", "あり"};
    item.Options[1].Required = true;
    // No values and FreeText set: the buyer types the text, so there is nothing to match a choice
    // against.
    item.Options[2] = Group("名入れ", {});
    item.Options[2].Type = std::string(core::kItemOptionType);
    item.Options[2].FreeText = true;
    item.OptionCount = 3;
    // The CP932 labels of the two entries are equal; only the id and the UTF-8 labels in the
    // fourth field differ. Each entry has one label because カラー is the only variant option here;
    // ラッピング and 名入れ take no part in a combination.
    item.Skus = {{"navy-heart", {Utf8ToCp932("ネイビー?")}, false, {"ネイビー❤"}},
                 {"navy-white-heart", {Utf8ToCp932("ネイビー?")}, false, {"ネイビー♡"}}};
    return item;
}

// variantId and values count only for choices that are applied; the refused cases leave them
// empty. values has one entry per option in use, with an empty string for one that was not chosen.
struct AppChoiceCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> choices;  // UTF-8, as the terminal gives them
    std::string refusal;                                       // UTF-8; empty when applied
    const char* variantId;
    std::vector<std::string> values;  // UTF-8, as stored (CP932 cannot hold the hearts)
};

class ApplyAppChoicesTest : public testing::TestWithParam<AppChoiceCase> {};

// Checks the stored id beside the stored values, because "ネイビー?" alone would not show which heart
// was taken.
TEST_P(ApplyAppChoicesTest, MatchesTheLabelsWholeAndKeepsTheCombinationsId) {
    const AppChoiceCase& c = GetParam();
    OrderItem item = AppItemWithHearts();
    const std::string refusal = Refusal(item, c.choices);
    EXPECT_EQ(refusal, c.refusal);
    // Nothing below applies to a refused choice, whose expected id and values are mere fillers.
    if (!refusal.empty()) return;
    EXPECT_EQ(item.VariantId, c.variantId);
    std::vector<std::string> values;
    for (const core::ItemOption& option : item.UsedOptions()) values.push_back(Cp932ToUtf8(option.Value));
    EXPECT_EQ(values, c.values);
}

// Both hearts store the same value "ネイビー?" but different ids. TheWhiteHeart leaves out the
// required ラッピング and is still applied, unlike a missing group on a classic item; without a color
// no id is set. The lossy "ネイビー?" is refused as input, although it equals what is stored, because
// the choice is compared with the UTF-8 labels.
INSTANTIATE_TEST_SUITE_P(
    Choices, ApplyAppChoicesTest,
    testing::Values(
        AppChoiceCase{"TheHeart",
                      {{"カラー", "ネイビー❤"}, {"ラッピング", "あり"}},
                      "",
                      "navy-heart",
                      {"ネイビー?", "あり", ""}},
        AppChoiceCase{
            "TheWhiteHeart", {{"カラー", "ネイビー♡"}}, "", "navy-white-heart", {"ネイビー?", "", ""}},
        AppChoiceCase{"NoVariantNoId", {{"ラッピング", "なし"}}, "", "", {"", "なし", ""}},
        AppChoiceCase{
            "WhatCp932MakesOfALabelIsNoLabel",
            {{"カラー", "ネイビー?"}},
            "The option \"カラー\" has no choice \"ネイビー?\"; its choices are ネイビー❤, ネイビー♡.",
            "",
            {}},
        AppChoiceCase{"FreeTextCannotBeChosen",
                      {{"カラー", "ネイビー❤"}, {"名入れ", "山田"}},
                      "The option \"名入れ\" is typed in by the buyer (free text), which kiboro cannot do.",
                      "",
                      {}}),
    [](const testing::TestParamInfo<AppChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
