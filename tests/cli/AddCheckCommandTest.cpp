// `kiboro add` and `kiboro check` as a user runs them: the built program against the simulator, on a
// settings file of its own, with no display.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MarketSim.h"
#include "SimJson.h"
#include "cli/InstanceLock.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "support/ProgramRun.h"
#include "text/Cp932.h"

namespace kiboro {

using core::FormatLocalTime;
using core::OrderItem;
using core::OrderTable;

namespace {

using test::ProgramRun;

// Runs the built program as a separate process against one simulator that the whole suite shares.
// A test usually fills a settings file with Store, runs the program through Kiboro, then reads the
// file back with Stored or compares its bytes. Every test has its own folder, so orders and locks
// of one test do not reach another.
class AddCheckCommand : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // GoogleTest calls this once per test suite, and the parameterised classes derived from
        // this one are suites of their own. Each therefore starts a new simulator, and
        // TearDownTestSuite must delete it and clear the pointer before the next suite begins.
        Sim = new test::MarketSim();
        ASSERT_EQ(Sim->Start(), "");
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test has slashes in its names: "Refusals/AddRefuses" with
        // ".../ChoiceMissing" gives nested folders. That is why create_directories is used, which
        // makes every missing level.
        Folder_ = Sim->Folder() / (std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::create_directories(Folder_);
        SettingsPath_ = Folder_ / "kiboro.dat";
    }

    // Takes the arguments by value, as it appends the two options that point the program at this
    // test's settings and at the simulator. The env prefix removes the display variables inherited
    // from the caller, so a command that needed a display would fail here.
    ProgramRun Kiboro(std::vector<std::string> args) const {
        args.insert(args.end(),
                    {"--settings", SettingsPath_.string(), "--endpoints", Sim->EndpointsPath().string()});
        return test::RunKiboro(args, Folder_, "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY");
    }

    // An order time as the command line takes it, in local time. The clock moves on between calls,
    // so a test that compares the time later keeps the text instead of calling again.
    static std::string In(std::int64_t seconds) {
        return FormatLocalTime(core::SystemClock().Now() + seconds);
    }

    // Only the orders are handed back; the settings loaded with them are dropped. A failed load is
    // recorded as a test failure, and the caller still gets a table.
    std::unique_ptr<OrderTable> Stored() const {
        core::AppSettings settings;
        auto table = std::make_unique<OrderTable>();
        EXPECT_FALSE(core::LoadSettings(SettingsPath_, settings, *table).has_value());
        return table;
    }

    // Writes the whole file anew from the table and otherwise default settings, so nothing of an
    // earlier file needs to be considered. The user and password stay empty except for the test
    // that signs in.
    void Store(const OrderTable& table, const std::string& user = {},
               const std::string& password = {}) const {
        core::AppSettings settings;
        settings.UserID = user;
        settings.Password = password;
        const core::FixedLayout layout(settings);
        ASSERT_FALSE(core::StoreSettings(SettingsPath_, core::StoreMode::FullRewrite, settings, table, layout)
                         .has_value());
    }

    // `kiboro check --json`, which must end with exitCode: the orders it tells of.
    std::vector<marketsim::JsonValue> CheckedOrders(int exitCode) const {
        const ProgramRun run = Kiboro({"check", "--json"});
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
        const auto parsed = marketsim::ParseJson(run.out);
        EXPECT_TRUE(parsed.has_value()) << run.out;
        // Output that does not parse gives an empty list after the recorded failure, so callers
        // assert the size before they index.
        return parsed ? parsed->items : std::vector<marketsim::JsonValue>();
    }

    // Needs the "problems" member to be there even for an order without problems, where it is an
    // empty array.
    static std::vector<std::string> Problems(const marketsim::JsonValue& order) {
        std::vector<std::string> problems;
        for (const marketsim::JsonValue& problem : order.Find("problems")->items)
            problems.push_back(problem.text);
        return problems;
    }

    // Builds a waiting order for one piece, without options. The time is relative to now: a
    // negative value gives an order whose second has already passed.
    static OrderItem Order(const std::string& path, const std::string& id, std::int64_t ahead) {
        OrderItem order;
        order.ID = id;
        order.URL = Sim->Url("item", path);
        order.Name = "item " + id;
        order.OrderCnt = 1;
        order.OrderTime = core::SystemClock().Now() + ahead;
        return order;
    }

    // Static because GoogleTest creates a new fixture object for each test while the simulator has
    // to outlive them, and because the static helper Order needs its addresses.
    static test::MarketSim* Sim;
    std::filesystem::path Folder_;
    std::filesystem::path SettingsPath_;
};

test::MarketSim* AddCheckCommand::Sim = nullptr;

TEST_F(AddCheckCommand, AddsAClassicItemWithItsChoicesIntoTheFirstFreeSlot) {
    OrderTable table;
    // Fills slot 0 with an order due after the new one. The new order must still go into slot 1:
    // slots are given by what is free, not sorted by time.
    table.AddItem(Order("/sim-shop/units-item/", "10000002", 7200));
    Store(table);

    const std::string at = In(3600);
    // The page offers several items, and --item counts from 1: 2 picks the one with the id
    // 10000012, which is checked below.
    const ProgramRun run = Kiboro({"add", Sim->Url("item", "/sim-shop/multi-item/"), "--at", at, "--item",
                                   "2", "--quantity", "3", "--choose", "color=青"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "added slot 1: 10000012 " + at + "\n");

    const auto stored = Stored();
    ASSERT_EQ(stored->UsedCount(), 2);
    const OrderItem& added = stored->Item(1);
    EXPECT_EQ(added.ID, "10000012");
    EXPECT_EQ(added.URL, Sim->Url("item", "/sim-shop/multi-item/"));
    // The table keeps text in CP932, so names and values are converted before they are compared
    // with the UTF-8 literals here. Plain ASCII such as "color" is the same in both.
    EXPECT_EQ(Cp932ToUtf8(added.Name), "まとめ商品B");
    EXPECT_EQ(added.OrderCnt, 3);
    EXPECT_EQ(FormatLocalTime(added.OrderTime), at);
    EXPECT_EQ(added.Status, "");
    ASSERT_EQ(added.OptionCount, 1);
    EXPECT_EQ(added.Options[0].Name, "color");
    EXPECT_EQ(Cp932ToUtf8(added.Options[0].Value), "青");
    EXPECT_EQ(stored->Item(0).ID, "10000002") << "the order before stays as it was";
}

// The default time of 3600 seconds lies an hour before the stored order at 7200, so a case that
// leaves it out cannot be refused for its time. It stands last so that such cases can omit it.
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // after the address of the option item and --at; "AT" is replaced
    std::string sentence;           // on stderr after "kiboro add: "
    std::int64_t at = 3600;         // the order time, seconds from now
};

// A separate class is needed because TEST_P and TEST_F cannot share one fixture class; the helpers
// and the simulator handling are inherited.
class AddRefuses : public AddCheckCommand, public testing::WithParamInterface<Refusal> {};

// Each refusal is one sentence and exit 1, and leaves the settings file as it was.
TEST_P(AddRefuses, WithOneSentenceAndLeavesTheFileAlone) {
    const Refusal& c = GetParam();
    OrderTable table;
    // This order gives the file contents worth preserving, and it is the neighbour that the
    // TooCloseToAnotherOrder case runs into.
    table.AddItem(Order("/sim-shop/units-item/", "10000002", 7200));
    Store(table);
    const std::string before = test::ReadBytes(SettingsPath_);

    std::vector<std::string> args = {"add", Sim->Url("item", "/sim-shop/option-item/"), "--at", In(c.at)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = Kiboro(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kiboro add: " + c.sentence + "\n");
    EXPECT_EQ(test::ReadBytes(SettingsPath_), before);
}

// Apart from the fault it is named for, a case is kept valid where that matters. TooEarly asks for
// 5 seconds ahead where 10 are needed; TooCloseToAnotherOrder asks for 7210 beside the order at
// 7200, about 10 seconds apart where 30 are needed. NoSuchItem gives no choices at all, yet the
// answer is about the item, so the item number is looked at before the choices. "size=M" is
// accepted although the sentences list the choice as Mサイズ.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AddRefuses,
    testing::Values(
        Refusal{"ChoiceMissing",
                {"--choose", "size=M"},
                "No choice is given for the option \"color\"; add --choose color=VALUE."},
        Refusal{"GroupUnknown",
                {"--choose", "size=M", "--choose", "color=赤", "--choose", "カラー=赤"},
                "The item has no option \"カラー\"; it has size, color."},
        Refusal{"ChoiceUnknown",
                {"--choose", "size=XL", "--choose", "color=赤"},
                "The option \"size\" has no choice \"XL\"; its choices are Sサイズ, Mサイズ, Lサイズ."},
        Refusal{"TooEarly",
                {"--choose", "size=M", "--choose", "color=赤"},
                "動作日時は現在より10秒以上後にしてください。",
                5},
        Refusal{"TooCloseToAnotherOrder",
                {"--choose", "size=M", "--choose", "color=赤"},
                "すでに登録されている動作日時から30秒以上間を開けてください。",
                7210},
        Refusal{"QuantityOutOfRange",
                {"--quantity", "100", "--choose", "size=M", "--choose", "color=赤"},
                "個数は1～99にしてください。"},
        Refusal{"NoSuchItem", {"--item", "2"}, "The page offers 1 item, so there is no item 2."}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(AddCheckCommand, RefusesWhenTheFileHoldsAHundredOrders) {
    OrderTable table;
    // The orders lie 60 seconds apart from 7200 up to 7200 + 60 * 99 = 13140, and the new one is
    // asked for at 3600. No time rule applies, so the full table is the only ground for refusal.
    for (int i = 0; i < OrderTable::kCapacity; ++i)
        table.AddItem(Order("/sim-shop/units-item/", "1000" + std::to_string(i), 7200 + 60 * i));
    Store(table);
    const std::string before = test::ReadBytes(SettingsPath_);
    const ProgramRun run = Kiboro({"add", Sim->Url("item", "/sim-shop/units-item/"), "--at", In(3600)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err,
        "kiboro add: The settings file already holds 100 orders, as many as it can; delete one first.\n");
    EXPECT_EQ(test::ReadBytes(SettingsPath_), before);
}

TEST_F(AddCheckCommand, RefusesWhileAnotherKiboroHoldsTheSettingsFile) {
    // An empty table still writes a file, which gives the comparison at the end something to
    // compare.
    Store(OrderTable());
    const std::string before = test::ReadBytes(SettingsPath_);
    // Held by the test process until the test ends, while the program runs as another process and
    // finds the file taken.
    InstanceLock other;  // as a running kiboro holds it
    ASSERT_FALSE(other.Acquire(SettingsPath_).has_value());
    const ProgramRun run = Kiboro({"add", Sim->Url("item", "/sim-shop/units-item/"), "--at", In(3600)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Another kiboro is already running on the settings file"), std::string::npos)
        << run.err;
    EXPECT_EQ(test::ReadBytes(SettingsPath_), before);
}

// One order in each state a classic page can be in, and two the check leaves out.
TEST_F(AddCheckCommand, CheckTellsEachWaitingOrderHowItsPageStandsAndWritesNothing) {
    OrderTable table;
    // Seven orders go in, in slots 0 to 6. This one, slot 0, is the good one, and slot 2 is later
    // made from it.
    OrderItem onSale = Order("/sim-shop/option-item/", "10000001", 3600);
    onSale.OptionCount = 2;
    onSale.Options[0] = core::ItemOption{"select", "size", "M", {}, {}};
    onSale.Options[1] = core::ItemOption{"radio", "color", Utf8ToCp932("青"), {}, {}};
    table.AddItem(onSale);
    // The sale starts in two days and the order below is due in three, so the page is before its
    // sale now and the order's time is not at odds with it.
    const std::int64_t saleStart = core::SystemClock().Now() + 2 * 86400;
    const std::string saleParam = FormatLocalTime(saleStart);  // YYYY/MM/DD HH:MM:SS
    // Picks the digits out of the formatted time and drops the seconds: "2030/01/02 03:04:05"
    // becomes "203001020304", the form the simulator's sale parameter takes.
    const std::string sale = saleParam.substr(0, 4) + saleParam.substr(5, 2) + saleParam.substr(8, 2) +
                             saleParam.substr(11, 2) + saleParam.substr(14, 2);
    table.AddItem(Order("/sim-shop/timesale-item/?sale=" + sale, "10000004", 3 * 86400));
    OrderItem dropped = onSale;
    dropped.OrderTime += 60;
    // Same item and choices as slot 0 except for a size the page does not offer, so the one
    // problem expected for slot 2 comes from this value.
    dropped.Options[0].Value = "XL";
    table.AddItem(dropped);
    // The page exists but has no item of this id; for the next order the page itself does not
    // exist. Both are told with the same sentence and an unknown sale state.
    table.AddItem(Order("/sim-shop/option-item/", "99999999", 3720));
    table.AddItem(Order("/no-such-shop/no-such-item/", "10000009", 3780));
    table.AddItem(Order("/sim-shop/units-item/", "10000002", -60));  // its second has passed
    // Its time is still ahead, so the started status alone has to keep it out of the check.
    OrderItem started = Order("/sim-shop/units-item/", "10000002", 3840);
    started.Status = std::string(core::kStatusStarted);
    table.AddItem(started);
    Store(table);
    const std::string before = test::ReadBytes(SettingsPath_);

    const ProgramRun json = Kiboro({"check", "--json"});
    // One order with a problem is enough for exit 1, even though slots 0 and 1 have none.
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const auto parsed = marketsim::ParseJson(json.out);
    ASSERT_TRUE(parsed.has_value()) << json.out;
    // Slots 5 and 6, the passed and the started order, must not appear. ASSERT, because the loop
    // below indexes the list by position.
    ASSERT_EQ(parsed->items.size(), 5u) << json.out;
    struct Expected {
        int slot;
        bool found;
        const char* sale;
        std::vector<std::string> problems;
    };
    const Expected expected[] = {
        {0, true, "on sale", {}},
        {1, true, "before sale", {}},
        {2, true, "on sale", {"「size」の「XL」は選べなくなっています。"}},
        {3, false, "unknown", {"商品が商品ページにありません。"}},
        {4, false, "unknown", {"商品が商品ページにありません。"}},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const marketsim::JsonValue& order = parsed->items[i];
        SCOPED_TRACE("slot " + std::to_string(expected[i].slot));
        EXPECT_EQ(order.IntOf("slot"), expected[i].slot);
        EXPECT_EQ(order.TextOf("design"), "classic");
        EXPECT_EQ(order.Find("found")->boolean, expected[i].found);
        EXPECT_EQ(order.TextOf("sale"), expected[i].sale);
        // For a classic page the sign-in is told as null, neither true nor false, and its absence
        // is no problem. Today's pages give a Bool here.
        EXPECT_EQ(order.Find("signedIn")->kind, marketsim::JsonValue::Kind::Null);
        std::vector<std::string> problems;
        for (const marketsim::JsonValue& problem : order.Find("problems")->items)
            problems.push_back(problem.text);
        EXPECT_EQ(problems, expected[i].problems);
    }
    const marketsim::JsonValue& choices = *parsed->items[0].Find("choices");
    ASSERT_EQ(choices.items.size(), 2u);
    EXPECT_EQ(choices.items[0].TextOf("label"), "size");
    // The order stores the value "M", but the check answers with the label the page shows for it.
    EXPECT_EQ(choices.items[0].TextOf("value"), "Mサイズ");
    EXPECT_TRUE(choices.items[0].Find("offered")->boolean);
    EXPECT_FALSE(choices.items[0].Find("soldOut")->boolean);
    // The first 16 characters are the date with hour and minute; the seconds were dropped from the
    // sale parameter and cannot be compared.
    EXPECT_EQ(parsed->items[1].TextOf("saleWords").substr(0, 16), saleParam.substr(0, 16));

    // The same orders again in the plain form: one line per order, ending in "ok" or in its
    // problems.
    const ProgramRun plain = Kiboro({"check"});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(
        plain.out.find("slot 0  10000001  " + FormatLocalTime(onSale.OrderTime) + "  classic  on sale  ok\n"),
        std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("slot 2  10000001  " + FormatLocalTime(dropped.OrderTime) +
                             "  classic  on sale  problems: 「size」の「XL」は選べなくなっています。\n"),
              std::string::npos)
        << plain.out;
    EXPECT_EQ(test::ReadBytes(SettingsPath_), before) << "check writes nothing";
}

TEST_F(AddCheckCommand, CheckOfOrdersWithoutProblemsExitsWithZero) {
    OrderTable table;
    table.AddItem(Order("/sim-shop/units-item/", "10000002", 3600));
    Store(table);
    const ProgramRun run = Kiboro({"check", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto parsed = marketsim::ParseJson(run.out);
    ASSERT_TRUE(parsed.has_value()) << run.out;
    ASSERT_EQ(parsed->items.size(), 1u);
    // The array must be present and empty, which together with exit 0 is how a script sees that
    // nothing is wrong.
    EXPECT_TRUE(parsed->items[0].Find("problems")->items.empty());
}

// Today's pages: a variant and an item option are chosen by their labels and a value's label, and
// refused in the add dialog's own words; the order keeps the combination's id.
TEST_F(AddCheckCommand, AddsAVariantOfTodaysPageByItsLabels) {
    const std::string at = In(3600);
    // The choices are typed as size, wrapping, colour on purpose. They are matched by name and
    // stored in another order: the variants カラー and サイズ first, then the item option ラッピング.
    const ProgramRun run =
        Kiboro({"add", Sim->Url("item", "/sim-shop/app-variants/"), "--at", at, "--choose", "サイズ=Mサイズ",
                "--choose", "ラッピング=あり", "--choose", "カラー=ブルー"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "added slot 0: 10000101 " + at + "\n");
    const auto stored = Stored();
    // No file was stored beforehand, so the command had to create it, and the order takes slot 0.
    ASSERT_EQ(stored->UsedCount(), 1);
    const OrderItem& added = stored->Item(0);
    ASSERT_EQ(added.OptionCount, 3);
    EXPECT_EQ(added.Options[0].Type, "variant");
    EXPECT_EQ(Cp932ToUtf8(added.Options[0].Name), "カラー");
    EXPECT_EQ(Cp932ToUtf8(added.Options[0].Value), "ブルー");
    EXPECT_EQ(Cp932ToUtf8(added.Options[1].Name), "サイズ");
    EXPECT_EQ(Cp932ToUtf8(added.Options[1].Value), "Mサイズ");
    EXPECT_EQ(added.Options[2].Type, "itemOption");
    EXPECT_EQ(Cp932ToUtf8(added.Options[2].Name), "ラッピング");
    EXPECT_EQ(Cp932ToUtf8(added.Options[2].Value), "あり");
    // Nobody typed this id; the command found it from the chosen colour and size together.
    EXPECT_EQ(added.VariantId, "sim-ts-blue-M");
}

// A label that CP932 cannot hold is matched whole: ネイビー♡ is not ネイビー❤, though both are
// 「ネイビー?」 once converted, and the order finds its combination by the id it keeps.
TEST_F(AddCheckCommand, AddsAVariantWhoseLabelCp932CannotHoldByItsId) {
    const std::string url = Sim->Url("item", "/sim-shop/app-hearts/");
    // The label with the other heart belongs to a sold-out combination. Matching after conversion
    // could not tell the two apart, so this refusal and the success below are only possible on the
    // full labels. Being refused, this run stores nothing, and the count of 1 below is the second
    // run's order.
    const ProgramRun soldOut = Kiboro({"add", url, "--at", In(3600), "--choose", "カラー=ネイビー♡"});
    EXPECT_EQ(soldOut.exitCode, 1);
    EXPECT_EQ(soldOut.err, "kiboro add: 選択した組み合わせは売り切れです。\n");
    const ProgramRun run = Kiboro({"add", url, "--at", In(3600), "--choose", "カラー=ネイビー❤"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto stored = Stored();
    ASSERT_EQ(stored->UsedCount(), 1);
    EXPECT_EQ(Cp932ToUtf8(stored->Item(0).Options[0].Value), "ネイビー?") << "the label as CP932 holds it";
    EXPECT_EQ(stored->Item(0).VariantId, "sim-hp-navy-heart");
}

// Choices are written without "--choose"; the test puts it before each one.
struct VariantRefusal {
    const char* name;
    std::vector<std::string> choices;
    std::string sentence;
};

// Its own suite beside AddRefuses because the cases here need only choices and a sentence, on a
// page of today's design.
class AddRefusesVariant : public AddCheckCommand, public testing::WithParamInterface<VariantRefusal> {};

TEST_P(AddRefusesVariant, InTheAddDialogsWords) {
    std::vector<std::string> args = {"add", Sim->Url("item", "/sim-shop/app-variants/"), "--at", In(3600)};
    for (const std::string& choice : GetParam().choices) args.insert(args.end(), {"--choose", choice});
    const ProgramRun run = Kiboro(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kiboro add: " + GetParam().sentence + "\n");
    // No file was written before the run, so a refusal must not even create one.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath_)) << "nothing stored";
}

// SoldOut, NotOffered and SelectorMissing leave out the required ラッピング and are still refused for
// the colour and size, so the combination is judged before the item options. In NotOffered both
// values exist on the page, only not together. A value the page does not list at all, as in
// NoSuchValue, gets the sentence that names the possible choices instead.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AddRefusesVariant,
    testing::Values(
        VariantRefusal{"SoldOut", {"カラー=ブルー", "サイズ=Lサイズ"}, "選択した組み合わせは売り切れです。"},
        VariantRefusal{
            "NotOffered", {"カラー=ホワイト", "サイズ=Lサイズ"}, "選択した組み合わせの商品はありません。"},
        VariantRefusal{"SelectorMissing", {"カラー=ブルー"}, "「サイズ」を選択してください。"},
        VariantRefusal{"RequiredOptionMissing",
                       {"カラー=ブルー", "サイズ=Mサイズ"},
                       "「ラッピング」を選択してください。"},
        VariantRefusal{"OptionValueUnknown",
                       {"カラー=ブルー", "サイズ=Mサイズ", "ラッピング=特急"},
                       "The option \"ラッピング\" has no choice \"特急\"; its choices are なし, あり."},
        VariantRefusal{"NoSuchValue",
                       {"カラー=グリーン", "サイズ=Mサイズ"},
                       "The option \"カラー\" has no choice \"グリーン\"; its choices are レッド, ブルー, "
                       "ホワイト."}),
    [](const testing::TestParamInfo<VariantRefusal>& info) { return std::string(info.param.name); });

TEST_F(AddCheckCommand, RefusesMoreVariantsAndItemOptionsThanAnOrderKeeps) {
    // Only four choices are typed, yet the answer is that there are more than four to make: the
    // count is taken from the page, variants and item options together, not from the command line.
    const ProgramRun run = Kiboro({"add", Sim->Url("item", "/sim-shop/app-many-options/"), "--at", In(3600),
                                   "--choose", "カラー=レッド", "--choose", "サイズ=Mサイズ", "--choose",
                                   "ラッピング=なし", "--choose", "のし=なし"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kiboro add: 選択する項目が4つを超える商品は登録できません。\n");
    EXPECT_FALSE(std::filesystem::exists(SettingsPath_)) << "nothing stored";
}

// An order of today's page whose item option value, or whose combination's id, the page no longer
// offers; and one whose stored label differs from the page's only by what CP932 lost.
TEST_F(AddCheckCommand, CheckTellsAnItemOptionAndACombinationNoLongerOffered) {
    // Builds an order for red in size M, a combination the page offers, so that each order below
    // differs from a good one in one point. Only the wrapping and the time are passed in.
    const auto tee = [](const char* wrapping, std::int64_t ahead) {
        OrderItem order = Order("/sim-shop/app-variants/", "10000101", ahead);
        order.Design = core::PageDesign::App;
        order.OptionCount = 3;
        order.Options[0] = core::ItemOption{"variant", Utf8ToCp932("カラー"), Utf8ToCp932("レッド"), {}, {}};
        order.Options[1] = core::ItemOption{"variant", Utf8ToCp932("サイズ"), Utf8ToCp932("Mサイズ"), {}, {}};
        order.Options[2] =
            core::ItemOption{"itemOption", Utf8ToCp932("ラッピング"), Utf8ToCp932(wrapping), {}, {}};
        order.VariantId = "sim-ts-red-M";
        return order;
    };
    OrderTable table;
    table.AddItem(tee("特急", 3600));
    OrderItem gone = tee("なし", 3660);
    // The labels still say red and M, which the page has, but the id names a combination it lacks.
    // The problem expected below shows that the stored id decides, not the labels.
    gone.VariantId = "sim-ts-red-XL";
    table.AddItem(gone);
    OrderItem heart = Order("/sim-shop/app-hearts/", "10000109", 3720);
    heart.Design = core::PageDesign::App;
    heart.OptionCount = 1;
    // Converting to CP932 turns the heart into "?", so the stored label no longer equals the one
    // on the page and only the id below can lead back to it.
    heart.Options[0] = core::ItemOption{"variant", Utf8ToCp932("カラー"), Utf8ToCp932("ネイビー❤"), {}, {}};
    heart.VariantId = "sim-hp-navy-heart";
    table.AddItem(heart);
    Store(table);

    const std::vector<marketsim::JsonValue> orders = CheckedOrders(1);
    ASSERT_EQ(orders.size(), 3u);
    const std::string notSignedIn = "マーケットにログインしていません。";
    // The order's own problem comes first and the missing sign-in last. The heart order has
    // nothing but the sign-in, so its altered label is not held against it.
    const std::vector<std::string> expected[] = {
        {"「ラッピング」の「特急」は選べなくなっています。", notSignedIn},
        {"選択した組み合わせの商品はありません。", notSignedIn},
        {notSignedIn},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Problems(orders[i]), expected[i]) << i;
    const marketsim::JsonValue& heartChoice = orders[2].Find("choices")->items.at(0);
    EXPECT_TRUE(heartChoice.Find("offered")->boolean) << "found by its id";
}

// Today's pages in each sale state; the profile is not signed in, which is a problem for each.
TEST_F(AddCheckCommand, CheckTellsTodaysPagesTheirSaleTheirVariantsAndTheSignIn) {
    OrderTable table;
    table.AddItem(Order("/sim-shop/app-single/", "10000102", 3600));
    // Stored without a combination id, so the check has to find the combination by its two labels.
    OrderItem soldOut = Order("/sim-shop/app-variants/", "10000101", 3660);
    soldOut.OptionCount = 2;
    soldOut.Options[0] = core::ItemOption{"variant", Utf8ToCp932("カラー"), Utf8ToCp932("ブルー"), {}, {}};
    soldOut.Options[1] = core::ItemOption{"variant", Utf8ToCp932("サイズ"), Utf8ToCp932("Lサイズ"), {}, {}};
    table.AddItem(soldOut);
    table.AddItem(Order("/sim-shop/app-presale/?sale_in=120", "10000103", 3720));
    Store(table);

    const ProgramRun run = Kiboro({"check", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto parsed = marketsim::ParseJson(run.out);
    ASSERT_TRUE(parsed.has_value()) << run.out;
    ASSERT_EQ(parsed->items.size(), 3u) << run.out;
    const std::string notSignedIn = "マーケットにログインしていません。";
    struct Expected {
        const char* sale;
        std::string saleWords;
        std::vector<std::string> problems;
    };
    // A sold-out combination is a problem of the order while the page itself stays "on sale". A
    // page before its sale is a state and not a problem: the third row lists only the sign-in.
    const Expected expected[] = {{"on sale", "", {notSignedIn}},
                                 {"on sale", "", {"選択した組み合わせは売り切れです。", notSignedIn}},
                                 {"before sale", "販売期間前です", {notSignedIn}}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const marketsim::JsonValue& order = parsed->items[i];
        SCOPED_TRACE("slot " + std::to_string(i));
        // The orders above do not set Design, so "app" is what the check found on the page.
        EXPECT_EQ(order.TextOf("design"), "app");
        EXPECT_TRUE(order.Find("found")->boolean);
        EXPECT_EQ(order.TextOf("sale"), expected[i].sale);
        // An empty text is found in any string, so the words are compared only in the third row.
        EXPECT_NE(order.TextOf("saleWords").find(expected[i].saleWords), std::string::npos);
        EXPECT_EQ(order.Find("signedIn")->kind, marketsim::JsonValue::Kind::Bool);
        EXPECT_FALSE(order.Find("signedIn")->boolean);
        std::vector<std::string> problems;
        for (const marketsim::JsonValue& problem : order.Find("problems")->items)
            problems.push_back(problem.text);
        EXPECT_EQ(problems, expected[i].problems);
    }
    const marketsim::JsonValue& choices = *parsed->items[1].Find("choices");
    ASSERT_EQ(choices.items.size(), 2u);
    EXPECT_EQ(choices.items[1].TextOf("label"), "サイズ");
    EXPECT_EQ(choices.items[1].TextOf("value"), "Lサイズ");
    EXPECT_TRUE(choices.items[1].Find("offered")->boolean);
    // Offered and sold out are told separately: the size is still on the page, but blue in L
    // cannot be bought.
    EXPECT_TRUE(choices.items[1].Find("soldOut")->boolean);
}

// The check asks the signed-in profile that `kiboro sign-in` filled, and tells again after a sign-out.
TEST_F(AddCheckCommand, CheckTellsTheSignInOfTheProfileBeforeAndAfterSignOut) {
    OrderTable table;
    table.AddItem(Order("/sim-shop/app-single/", "10000102", 3600));
    // The user and password go into the settings file, where the sign-in takes them from without
    // asking.
    Store(table, "test-user", "test-pass");
    const ProgramRun signIn = Kiboro({"sign-in"});
    ASSERT_EQ(signIn.exitCode, 0) << signIn.err;

    // A bad output is recorded as a failure and counts as not signed in; the && chain stops before
    // an element is read that may not be there.
    const auto signedIn = [&](const ProgramRun& run) {
        const auto parsed = marketsim::ParseJson(run.out);
        EXPECT_TRUE(parsed.has_value() && parsed->items.size() == 1u) << run.out << run.err;
        return parsed && parsed->items.size() == 1u && parsed->items[0].Find("signedIn")->boolean;
    };
    const ProgramRun whileSignedIn = Kiboro({"check", "--json"});
    // Exit 0, where the same item without a sign-in gives 1: the missing sign-in was its only
    // problem.
    EXPECT_EQ(whileSignedIn.exitCode, 0) << whileSignedIn.out << whileSignedIn.err;
    EXPECT_TRUE(signedIn(whileSignedIn));

    // Calls RunKiboro directly because Kiboro would add --endpoints, which this call leaves out.
    // The env prefix is repeated so that it too runs without a display.
    const ProgramRun signOut = test::RunKiboro({"sign-out", "--settings", SettingsPath_.string()}, Folder_,
                                               "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(signOut.exitCode, 0) << signOut.err;
    const ProgramRun afterSignOut = Kiboro({"check", "--json"});
    // The settings file still holds the user and password, so the check must judge by the
    // profile's sign-in and not by whether credentials are stored.
    EXPECT_EQ(afterSignOut.exitCode, 1) << afterSignOut.out << afterSignOut.err;
    EXPECT_FALSE(signedIn(afterSignOut));
}

}  // namespace
}  // namespace kiboro
