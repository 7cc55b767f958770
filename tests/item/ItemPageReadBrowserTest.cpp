// The item page reader on real pages: QtWebEngine offscreen, against the marketplace simulator and
// small fixture pages.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MarketSim.h"
#include "core/Endpoints.h"
#include "item/ItemPageRead.h"
#include "item/ItemUrl.h"
#include "item/LocalTime.h"
#include "text/Cp932.h"

namespace kiboro {

using core::OrderItem;

namespace {

// The items of a read; none when it failed.
const std::vector<OrderItem>& Items(const ItemPageRead& read) {
    // The returned reference points into the caller's read, so that read must outlive any use of
    // the items. A failed read refers to this static empty vector instead, so a size check reports
    // 0 items rather than touching a value that is not there.
    static const std::vector<OrderItem> kNone;
    return read ? *read : kNone;
}

// Why a read failed; none when it brought items.
std::optional<ReadFailure> FailureOf(const ItemPageRead& read) {
    // The error is taken only when there is no value. A successful read therefore compares unequal
    // to every ReadFailure, and a test that expects a failure reports it in the normal way.
    return read ? std::nullopt : std::optional<ReadFailure>(read.error());
}
using std::chrono::milliseconds;

// The literals in this source are UTF-8 while the item fields are compared as CP932 bytes, so
// expected Japanese text goes through here first.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// Converts a braced list in its given order, so the result can be compared with a whole vector of
// choices or indexed alongside the items.
std::vector<std::string> Sjis(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* text : utf8) out.push_back(Utf8ToCp932(text));
    return out;
}

// Tests of one suite share a single simulator and one set of endpoints. A suite derived from this
// class runs the inherited suite set-up again and so starts a simulator of its own in the same
// static members, after the previous suite has dropped its one.
class ItemPageReadOnSimulator : public testing::Test {
  protected:
    // The simulator must be running before its endpoints file is loaded. Market starts from the
    // defaults and the file is then loaded into it. Start reports success as an empty string,
    // LoadEndpoints as an empty optional.
    static void SetUpTestSuite() {
        Sim = std::make_unique<test::MarketSim>();
        ASSERT_EQ(Sim->Start(), "");
        Market = core::DefaultEndpoints();
        ASSERT_FALSE(core::LoadEndpoints(Sim->EndpointsPath(), Market).has_value());
    }
    // Ends the simulator with the suite; left to the static pointer alone, it would live until the
    // program exits.
    static void TearDownTestSuite() { Sim.reset(); }
    // Scenarios and held requests belong to the shared simulator, so they would leak into the next
    // test. GoogleTest runs this after a fatal assertion too, which is why the tests do not clean
    // up themselves.
    void TearDown() override {
        Sim->SetScenarios("none");
        Sim->ReleaseHeld();
    }

    // Reads with the simulator's endpoints. The default of 30 seconds is only an upper bound for
    // pages that complete; tests about the time limit pass their own.
    static ItemPageRead Read(const std::string& url, milliseconds limit = milliseconds(30000)) {
        return ReadItemPage(url, Market, limit);
    }

    // Static because GoogleTest builds a new fixture object for each test, while the simulator has
    // to last for the whole suite.
    static std::unique_ptr<test::MarketSim> Sim;
    static core::Endpoints Market;
};

std::unique_ptr<test::MarketSim> ItemPageReadOnSimulator::Sim;
core::Endpoints ItemPageReadOnSimulator::Market;

// Checks that each form gives its own item, in page order, and that price, name and options stay
// with the right one. The count is asserted first because the loop and the option checks index up
// to item 2.
TEST_F(ItemPageReadOnSimulator, SeveralItemsOnOnePage) {
    const std::string url = Sim->Url("item", "/sim-shop/multi-item/");
    const ItemPageRead read = Read(url);
    ASSERT_TRUE(read) << DescribeReadFailure(read.error());
    ASSERT_EQ(Items(read).size(), 3u);
    const std::vector<std::string> ids = {"10000011", "10000012", "10000013"};
    const std::vector<std::string> prices = Sjis({"1,000円", "2,000円", "3,000円"});
    const std::vector<std::string> names = Sjis({"まとめ商品A", "まとめ商品B", "まとめ商品C"});
    for (std::size_t i = 0; i < 3; ++i) {
        const OrderItem& item = Items(read)[i];
        EXPECT_EQ(item.ID, ids[i]);
        EXPECT_EQ(item.Price, prices[i]) << "price2 spans are trimmed and serve the next form";
        EXPECT_EQ(item.Name, names[i]);
        EXPECT_EQ(item.ShopName, Sjis("シミュレータ商店"));
        EXPECT_EQ(item.ShopURL, "sim-shop");
        EXPECT_EQ(item.URL, url);
        EXPECT_EQ(item.OrderCnt, 1);
        EXPECT_EQ(item.SaleStart, 0);
    }
    ASSERT_EQ(Items(read)[0].OptionCount, 1);
    EXPECT_EQ(Items(read)[0].Options[0].Type, "select");
    ASSERT_EQ(Items(read)[1].OptionCount, 1);
    EXPECT_EQ(Items(read)[1].Options[0].Type, "radio");
    EXPECT_EQ(Items(read)[2].OptionCount, 0) << "a text quantity field is no option";
}

// One item with two groups of choices, in the order select, then radio. The values and the
// displayed texts are separate lists that match by index.
TEST_F(ItemPageReadOnSimulator, SelectAndRadioGroupsWithoutTheUnitsSelect) {
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/option-item/"));
    ASSERT_TRUE(read) << DescribeReadFailure(read.error());
    // The inquiry form (to the ask host) comes first and names the same code: still one record.
    ASSERT_EQ(Items(read).size(), 1u);
    const OrderItem& item = Items(read)[0];
    EXPECT_EQ(item.ID, "10000001");
    EXPECT_EQ(item.Name, Sjis("テスト商品 オプション付き")) << "hidden item_name with a <br>";
    EXPECT_EQ(item.Price, Sjis("1,980円"));
    ASSERT_EQ(item.OptionCount, 2);
    EXPECT_EQ(item.Options[0].Type, "select");
    EXPECT_EQ(item.Options[0].Name, "size");
    EXPECT_EQ(item.Options[0].ChoiceValues, (std::vector<std::string>{"S", "M", "L"}));
    // A select keeps its value and its label apart: value S at index 0 belongs to the text Sサイズ at
    // index 0.
    EXPECT_EQ(item.Options[0].ChoiceTexts, Sjis({"Sサイズ", "Mサイズ", "Lサイズ"}));
    EXPECT_EQ(item.Options[1].Type, "radio");
    EXPECT_EQ(item.Options[1].Name, "color");
    EXPECT_EQ(item.Options[1].ChoiceValues, Sjis({"赤", "青", "白"}));
    // For the radio group the expected text of each choice is simply its value.
    EXPECT_EQ(item.Options[1].ChoiceTexts, item.Options[1].ChoiceValues);
}

// The two parts of the name must end up separated by a space, not run together. A failed read also
// stops at the size check, since Items then gives an empty list.
TEST_F(ItemPageReadOnSimulator, NameFromTheSpanWithALineBreakTag) {
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/units-item/"));
    ASSERT_EQ(Items(read).size(), 1u);
    EXPECT_EQ(Items(read)[0].Name, Sjis("数量入力の 商品"));
    EXPECT_EQ(Items(read)[0].OptionCount, 0);
}

// The digits in the query are year, month, day, hour and minute: 203001050930 is 5 January 2030,
// 09:30.
TEST_F(ItemPageReadOnSimulator, TimeSaleStartInLocalTime) {
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/timesale-item/?sale=203001050930"));
    ASSERT_EQ(Items(read).size(), 1u);
    // The expected epoch is computed with the same local-time conversion instead of a fixed
    // number, so the test holds in whatever time zone the machine runs.
    const auto expected = LocalTimeToEpoch(CivilTime{2030, 1, 5, 9, 30, 0});
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(Items(read)[0].SaleStart, *expected);
    // The order time of a time sale is expected to be the start of the sale itself, not left at
    // another value.
    EXPECT_EQ(Items(read)[0].OrderTime, *expected);
    EXPECT_EQ(Items(read)[0].Price, Sjis("9,800円"));
}

TEST_F(ItemPageReadOnSimulator, ReserveFormCounts) {
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/reserve-item/"));
    ASSERT_EQ(Items(read).size(), 1u);
    EXPECT_EQ(Items(read)[0].ID, "10000005");
}

// Follows the path of a short book address: it is normalised first, and the result is what the
// reader is given. Here /rb/11111111/ loses its closing slash and gains the item step, giving
// /rb/item/11111111.
TEST_F(ItemPageReadOnSimulator, BookPageFromItsShortAddress) {
    const std::string url = NormalizeItemUrl(Sim->Url("books", "/rb/11111111/"), Market);
    EXPECT_EQ(url, Sim->Url("books", "/rb/item/11111111"));
    const ItemPageRead read = Read(url);
    ASSERT_TRUE(read) << DescribeReadFailure(read.error());
    ASSERT_EQ(Items(read).size(), 1u);
    const OrderItem& book = Items(read)[0];
    EXPECT_EQ(book.ID, "11111111");
    EXPECT_EQ(book.Name, Sjis("シミュレータ入門 第2版"));
    EXPECT_EQ(book.Price, Sjis("1,500円")) << "the yen sign is added";
    // Book pages carry a fixed shop name and no shop address, so an empty ShopURL is the normal
    // result here.
    EXPECT_EQ(book.ShopName, Sjis("楽天ブックス"));
    EXPECT_TRUE(book.ShopURL.empty());
    EXPECT_EQ(book.OptionCount, 0);
}

// The counterpart of the previous price check: a price that already ends in 円 must not get a
// second one.
TEST_F(ItemPageReadOnSimulator, BookPriceWithYenSignKeptAsIs) {
    const ItemPageRead read = Read(Sim->Url("books", "/rb/item/22222222/"));
    ASSERT_EQ(Items(read).size(), 1u);
    EXPECT_EQ(Items(read)[0].Name, Sjis("テスト全集 上巻 特装版"));
    EXPECT_EQ(Items(read)[0].Price, Sjis("3,300円"));
}

// The same address gives one item when no scenario is set, so the failure here comes from the page
// that the scenario serves.
TEST_F(ItemPageReadOnSimulator, ErrorPageYieldsNothing) {
    // An empty string means the scenario was accepted. Without the assertion a refused name would
    // leave the ordinary page in place and the test would mislead.
    ASSERT_EQ(Sim->SetScenarios("error-item"), "");
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/option-item/"));
    EXPECT_EQ(FailureOf(read), ReadFailure::ErrorPage);
}

// Reads two pages under one scenario. The first still names its item through another form but has
// no options left; the second has nothing that names an item and must fail with NoItem.
TEST_F(ItemPageReadOnSimulator, PageWithoutOrderFormYieldsNoItem) {
    ASSERT_EQ(Sim->SetScenarios("lack-item"), "");
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/option-item/"));
    // The inquiry form still names the item: it posts to the ask host, an order-step host.
    ASSERT_EQ(Items(read).size(), 1u);
    EXPECT_EQ(Items(read)[0].OptionCount, 0);
    const ItemPageRead multi = Read(Sim->Url("item", "/sim-shop/multi-item/"));
    EXPECT_EQ(FailureOf(multi), ReadFailure::NoItem);
}

TEST_F(ItemPageReadOnSimulator, RedirectTargetDoesNotEndTheRead) {
    // The affiliate address forwards to the item page, which completes under another address.
    const std::string item = Sim->Url("item", "/sim-shop/multi-item/");
    // The target is percent-encoded, %3A for a colon and %2F for a slash, so that it stays one
    // value of the url key. The limit is short because this read is expected to use all of it.
    const ItemPageRead read = Read(
        Sim->Url("affiliate", "/?url=") + "http%3A%2F%2F" + Sim->Host("item") + "%2Fsim-shop%2Fmulti-item%2F",
        milliseconds(3000));
    EXPECT_EQ(FailureOf(read), ReadFailure::TimedOut);
    EXPECT_FALSE(Sim->Requests("item").empty()) << "the browser did reach " << item;
}

// The limit is cut to 1.5 seconds because the test waits it out in full.
TEST_F(ItemPageReadOnSimulator, PageThatNeverCompletesEndsAtTheLimit) {
    ASSERT_EQ(Sim->SetScenarios("hang-item"), "");
    const ItemPageRead read = Read(Sim->Url("item", "/sim-shop/option-item/"), milliseconds(1500));
    EXPECT_EQ(FailureOf(read), ReadFailure::TimedOut);
}

// The long limit is what gives the check its meaning: a reader that ignored the refused connection
// would come back with TimedOut after a minute, not with NavigationError.
TEST_F(ItemPageReadOnSimulator, NavigationErrorEndsAtOnce) {
    // Nothing listens on port 1 of the loopback address: the connection is refused.
    const ItemPageRead read = Read("http://127.0.0.1:1/sim-shop/option-item/", milliseconds(60000));
    EXPECT_EQ(FailureOf(read), ReadFailure::NavigationError);
}

// --- today's item pages, read from their JSON island ---

struct AppPageCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    const char* path;  // on the item host
    // Empty when the page must be read. When set, the test stops after comparing it, and the
    // fields below are placeholders.
    std::optional<ReadFailure> failure;
    const char* id;
    const char* title;  // UTF-8, as the reader gives it
    const char* price;
    std::vector<std::vector<const char*>> variants;  // per selector its label, then its values
    // Counts the combinations the page offers, sold-out ones included. An item without selectors
    // still has one.
    std::size_t skus;
    std::vector<const char*> soldOut;  // the variant ids sold out
    // UTF-8 like the title; empty when the page shows no notice.
    const char* notice;
    // The default lets cases without item options leave this last field out.
    std::vector<const char*> itemOptions = {};  // the labels of the required item options
};

// Adds the case parameter to the simulator fixture; Read, the endpoints and the clean-up after
// each test are inherited.
class AppItemPageOnSimulator : public ItemPageReadOnSimulator,
                               public testing::WithParamInterface<AppPageCase> {};

// Runs one case from address to finished item: first the outcome, then the plain fields, the
// options and last the combinations.
TEST_P(AppItemPageOnSimulator, IsReadFromItsIslandOnly) {
    const AppPageCase& c = GetParam();
    const std::string url = Sim->Url("item", c.path);
    const ItemPageRead read = Read(url);
    // Comparing two optionals covers both directions: an unexpected failure, and a success where a
    // failure was due. The error is described only if there is one.
    ASSERT_EQ(FailureOf(read), c.failure) << (read ? "" : DescribeReadFailure(read.error()));
    // A read that failed as expected has no item to look at.
    if (c.failure) return;
    ASSERT_EQ(Items(read).size(), 1u) << "one item, also where the page has an order form";
    const OrderItem& item = Items(read)[0];
    EXPECT_EQ(item.Design, core::PageDesign::App);
    EXPECT_EQ(item.ID, c.id);
    EXPECT_EQ(item.Name, Sjis(c.title));
    EXPECT_EQ(item.Price, Sjis(c.price));
    EXPECT_EQ(item.ShopURL, "sim-shop") << "never the look-alike island's shop";
    EXPECT_EQ(item.ShopName, Sjis("シミュレータ商店"));
    EXPECT_EQ(item.URL, url);
    // Yes is expected of each case that is read, also of the one before its sale: there the notice
    // tells the difference, not this field.
    EXPECT_EQ(item.Buyable, core::ItemBuyable::Yes);
    EXPECT_EQ(item.SaleNotice, Sjis(c.notice));
    // Variant selectors come first and item options after them. The T-shirt has two selectors and
    // one item option, so three in all.
    ASSERT_EQ(item.OptionCount, static_cast<int>(c.variants.size() + c.itemOptions.size()));
    for (std::size_t k = 0; k < c.variants.size(); ++k) {
        const core::ItemOption& option = item.Options[k];
        EXPECT_EQ(option.Type, "variant");
        EXPECT_EQ(option.Name, Sjis(c.variants[k][0]));
        std::vector<std::string> values;
        std::vector<std::string> whole;
        // Starts at 1 because entry 0 is the selector's label.
        for (std::size_t v = 1; v < c.variants[k].size(); ++v) {
            values.push_back(Sjis(c.variants[k][v]));
            // Kept unconverted, since CP932 has no code for characters such as ❤ and ♡; only the
            // UTF-8 texts can tell those two labels apart reliably.
            whole.emplace_back(c.variants[k][v]);
        }
        EXPECT_EQ(option.ChoiceValues, values);
        EXPECT_EQ(option.ChoiceTextsUtf8, whole) << "the labels as the island writes them, escapes and all";
    }
    for (std::size_t k = 0; k < c.itemOptions.size(); ++k) {
        // Skips the variant selectors: with two of them, the first item option is Options[2].
        const core::ItemOption& option = item.Options[c.variants.size() + k];
        EXPECT_EQ(option.Type, "itemOption");
        EXPECT_EQ(option.Name, Sjis(c.itemOptions[k]));
        EXPECT_TRUE(option.Required);
        EXPECT_FALSE(option.FreeText);
    }
    EXPECT_EQ(item.Skus.size(), c.skus);
    std::vector<std::string> soldOut;
    for (const core::ItemSku& sku : item.Skus) {
        // Each combination holds one value per selector, so the single combination of an item
        // without selectors holds none.
        EXPECT_EQ(sku.Values.size(), c.variants.size()) << sku.VariantId;
        if (sku.SoldOut) soldOut.push_back(sku.VariantId);
    }
    // The expected ids are turned into strings first, because comparing const char pointers would
    // compare addresses. The order counts as well.
    EXPECT_EQ(soldOut, std::vector<std::string>(c.soldOut.begin(), c.soldOut.end()));
}

// Two selectors of three values each, so nine combinations are possible before any is hidden.
const std::vector<std::vector<const char*>> kTeeVariants = {{"カラー", "レッド", "ブルー", "ホワイト"},
                                                            {"サイズ", "Sサイズ", "Mサイズ", "Lサイズ"}};

INSTANTIATE_TEST_SUITE_P(AppPages, AppItemPageOnSimulator,
                         testing::Values(
                             // Nine combinations less the hidden white×L; blue×L is sold out.
                             AppPageCase{"VariantsWithASoldOutCombination",
                                         "/sim-shop/app-variants/",
                                         std::nullopt,
                                         "10000101",
                                         "テストTシャツ カラー・サイズ選択",
                                         "1,980円～2,280円",
                                         kTeeVariants,
                                         8,
                                         {"sim-ts-blue-L"},
                                         "",
                                         {"ラッピング"}},
                             // Labels beyond EUC-JP and CP932, carried as JSON escapes.
                             AppPageCase{"LabelsBeyondCp932",
                                         "/sim-shop/app-hearts/",
                                         std::nullopt,
                                         "10000109",
                                         "テストパーカー ハートカラー",
                                         "4,800円",
                                         {{"カラー", "ネイビー❤", "ネイビー♡"}},
                                         2,
                                         {"sim-hp-navy-white-heart"},
                                         ""},
                             AppPageCase{"SingleItem",
                                         "/sim-shop/app-single/",
                                         std::nullopt,
                                         "10000102",
                                         "テストマグカップ 単品",
                                         "1,200円",
                                         {},
                                         1,
                                         {},
                                         ""},
                             AppPageCase{"BeforeSale",
                                         "/sim-shop/app-presale/?sale_in=120",
                                         std::nullopt,
                                         "10000103",
                                         "限定スニーカー 数量限定",
                                         "12,800円",
                                         {},
                                         1,
                                         {},
                                         "販売期間前です"},
                             AppPageCase{"LookAlikeIslandFirst",
                                         "/sim-shop/app-lookalike/",
                                         std::nullopt,
                                         "10000104",
                                         "テストタオル",
                                         "800円",
                                         {},
                                         1,
                                         {},
                                         ""},
                             AppPageCase{"IslandAndAClassicForm",
                                         "/sim-shop/app-with-classic-form/",
                                         std::nullopt,
                                         "10000107",
                                         "テストバッグ 旧フォーム付き",
                                         "3,980円",
                                         {},
                                         1,
                                         {},
                                         ""},
                             AppPageCase{"MissingIsland",
                                         "/sim-shop/app-no-island/",
                                         ReadFailure::ItemDataUnreadable,
                                         "",
                                         "",
                                         "",
                                         {},
                                         0,
                                         {},
                                         ""},
                             AppPageCase{"BrokenIsland",
                                         "/sim-shop/app-broken-island/",
                                         ReadFailure::ItemDataUnreadable,
                                         "",
                                         "",
                                         "",
                                         {},
                                         0,
                                         {},
                                         ""}),
                         [](const testing::TestParamInfo<AppPageCase>& info) {
                             // Names each test after its case instead of its index, so adding a
                             // case in the middle does not rename the others.
                             return std::string(info.param.name);
                         });

// Fixture pages, loaded from files; their order forms post to basket.localhost.
class ItemPageReadOnFixture : public testing::Test {
  protected:
    // Needs no simulator: the page comes from disk. The order-step host is replaced so that it
    // matches the host the fixtures' forms post to.
    static ItemPageRead ReadFixture(const std::string& name) {
        core::Endpoints endpoints = core::DefaultEndpoints();
        endpoints.OrderStepHost = "basket.localhost";
        return ReadItemPage("file://" + std::string(KIBORO_FIXTURES) + "/item/" + name, endpoints,
                            milliseconds(30000));
    }
};

// Two forms whose codes differ only in case must merge into one record, field by field, rather
// than give two items.
TEST_F(ItemPageReadOnFixture, SameCodeTwiceInDifferentCase) {
    const ItemPageRead read = ReadFixture("same-code.html");
    ASSERT_TRUE(read) << DescribeReadFailure(read.error());
    ASSERT_EQ(Items(read).size(), 1u);
    const OrderItem& item = Items(read)[0];
    EXPECT_EQ(item.ID, "ABC-1");
    EXPECT_EQ(item.ShopName, Sjis("テスト店")) << "the later form's decoded shop name wins";
    EXPECT_EQ(item.ShopURL, "first-shop") << "an empty field keeps the earlier value";
    EXPECT_EQ(item.Price, Sjis("2,000円")) << "a price2 span without the yen sign is passed over";
    ASSERT_EQ(item.OptionCount, 1) << "the later form has no options and keeps the earlier ones";
    EXPECT_EQ(item.Options[0].ChoiceTexts, Sjis({"小", "大"}));
}

TEST_F(ItemPageReadOnFixture, LineBreakTagInTheNameSpan) {
    const ItemPageRead read = ReadFixture("name-tag.html");
    ASSERT_EQ(Items(read).size(), 1u);
    EXPECT_EQ(Items(read)[0].ID, "abc-123");
    // Plain ASCII letters have the same bytes in CP932, so this literal needs no conversion.
    EXPECT_EQ(Items(read)[0].Name, "Foo Bar");
    EXPECT_EQ(Items(read)[0].ShopName, Sjis("テスト店"));
}

// An order form on the page must not turn an error page into an item: the error takes precedence.
TEST_F(ItemPageReadOnFixture, ErrorPageWithAnOrderForm) {
    const ItemPageRead read = ReadFixture("error-with-form.html");
    EXPECT_EQ(FailureOf(read), ReadFailure::ErrorPage);
}

}  // namespace
}  // namespace kiboro
