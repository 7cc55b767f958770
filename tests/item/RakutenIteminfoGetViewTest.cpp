#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "item/RakutenIteminfoGetView.h"
#include "support/JapanTimeZone.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

using test::ManualTimer;
using testing_support::DocumentBuilder;
using testing_support::FakePage;
using Outcome = CRakutenIteminfoGetView::Outcome;

constexpr const char* kItemUrl = "http://item.localhost:8123/shop/item-1/";
constexpr const char* kBasket = "http://basket.step.localhost:8123/rms/mall/basket/vc";
constexpr const char* kBookUrl = "http://books.localhost:8123/rb/item/12345/";

core::Endpoints TestEndpoints() {
    core::Endpoints e;
    e.ItemHost = "item.localhost";
    e.BooksHost.host = "books.localhost";
    e.OrderStepHost = "basket.step.localhost:8123";
    e.ReserveStepHost = "reserve.step.localhost:8123";
    e.AskStepHost = "ask.step.localhost";
    e.MarketDomain = ".localhost";
    return e;
}

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// One reader over a fake page, started on url.
class Reader {
  public:
    explicit Reader(const std::string& url = kItemUrl) : View(Page, Timer, TestEndpoints()) {
        View.StartRead(url);
    }
    // Completes document under the started address and returns the records read.
    std::vector<core::OrderItem> Read(const DocumentBuilder& doc, const std::string& url = {}) {
        Page.Complete(doc.Doc, url.empty() ? Page.Navigated.back() : url);
        std::vector<core::OrderItem> out;
        for (int i = 0; i < View.RecordsInUse(); ++i)
            out.push_back(View.Records()[static_cast<std::size_t>(i)]);
        return out;
    }

    FakePage Page;
    ManualTimer Timer;
    CRakutenIteminfoGetView View;
};

// One order form with an item code, as most cases need.
int ItemForm(DocumentBuilder& doc, const std::string& id, const std::string& action = kBasket) {
    const int form = doc.Form(action);
    doc.Input(form, "item_id", id);
    return form;
}

TEST(ItemPageReader, SpanNameAndEncodedShopNameFeedTheForm) {
    DocumentBuilder doc;
    doc.Span("item_name", "Foo<br>Bar");
    const int form = doc.Form(kBasket);
    doc.Input(form, "item_id", "abc-123");
    doc.Input(form, "shop_name", "%A5%C6%A5%B9%A5%C8%C5%B9");  // テスト店 in EUC-JP
    doc.Input(form, "shopurl", "http://www.localhost/shop/");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ID, "abc-123");
    EXPECT_EQ(items[0].ShopName, Sjis("テスト店"));
    EXPECT_EQ(items[0].ShopURL, "http://www.localhost/shop/");
    EXPECT_EQ(items[0].Name, "Foo Bar");
    EXPECT_EQ(items[0].URL, kItemUrl);
    EXPECT_EQ(items[0].OrderCnt, 1);
    EXPECT_EQ(items[0].OptionCount, 0);
    EXPECT_EQ(r.View.HowEnded(), Outcome::Completed);
}

TEST(ItemPageReader, LineBreakElementInTheNameSpanBecomesOneSpace) {
    for (const char* text : {"Foo\nBar", "Foo\r\nBar", "Foo<BR>Bar"}) {
        DocumentBuilder doc;
        doc.Span("item_name", text);
        ItemForm(doc, "x");
        Reader r;
        const auto items = r.Read(doc);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Name, "Foo Bar") << text;
    }
}

TEST(ItemPageReader, FormItemNameIsDecodedAndCleaned) {
    DocumentBuilder doc;
    doc.Span("item_name", "From span");
    const int form = ItemForm(doc, "a");
    doc.Input(form, "item_name", "%A5%C6<BR>x%0D%0Ay<Br>z");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, Sjis("テ") + " xy<Br>z");
}

TEST(ItemPageReader, SameCodeInTwoFormsMakesOneRecordLaterFieldsWin) {
    DocumentBuilder doc;
    int form = ItemForm(doc, "abc");
    doc.Input(form, "shopurl", "http://first/");
    doc.Input(form, "shop_name", "First");
    doc.Select(form, "size", {{"s", "S"}});
    form = ItemForm(doc, "ABC");
    doc.Input(form, "shop_name", "Second");
    doc.Input(form, "shopurl", "");  // empty: keeps the first form's value
    Reader r;
    auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ID, "ABC");
    EXPECT_EQ(items[0].ShopName, "Second");
    EXPECT_EQ(items[0].ShopURL, "http://first/");
    ASSERT_EQ(items[0].OptionCount, 1);  // the later form has no options
    EXPECT_EQ(items[0].Options[0].Name, "size");

    DocumentBuilder replaced;
    ItemForm(replaced, "abc");
    replaced.Select(0, "size", {{"s", "S"}});
    const int second = ItemForm(replaced, "Abc");
    replaced.Select(second, "color", {{"r", "Red"}});
    Reader r2;
    items = r2.Read(replaced);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].OptionCount, 1);
    EXPECT_EQ(items[0].Options[0].Name, "color");
}

TEST(ItemPageReader, RecordsKeepTheOrderCodesWereFirstMet) {
    DocumentBuilder doc;
    ItemForm(doc, "b");
    ItemForm(doc, "a");
    ItemForm(doc, "B");
    ItemForm(doc, "c");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ID, "B");
    EXPECT_EQ(items[1].ID, "a");
    EXPECT_EQ(items[2].ID, "c");
}

struct FormCase {
    const char* name;
    std::string action;
    bool read;
};

class FormTarget : public testing::TestWithParam<FormCase> {};

TEST_P(FormTarget, OnlyFormsToAStepHostAreRead) {
    DocumentBuilder doc;
    ItemForm(doc, "x", GetParam().action);
    Reader r;
    EXPECT_EQ(r.Read(doc).size(), GetParam().read ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FormTarget,
    testing::Values(
        FormCase{"Basket", kBasket, true}, FormCase{"Reserve", "http://reserve.step.localhost:8123/r", true},
        FormCase{"Ask", "https://ask.step.localhost/q", true},
        FormCase{"BooksStep", "http://books.step.localhost:8123/b", false},
        FormCase{"Search", "http://search.localhost/", false},
        FormCase{"HostInCapitals", "http://BASKET.step.localhost:8123/", true},
        FormCase{"AnotherPort", "http://basket.step.localhost:8124/", false},
        FormCase{"HostInTheQuery", "http://search.localhost/?basket.step.localhost:8123", false},
        FormCase{"HostAsUserInformation", "http://basket.step.localhost:8123@search.localhost/", false},
        FormCase{"HostBehindABackslash", "http://search.localhost\\@basket.step.localhost:8123/", false},
        FormCase{"NoAction", "", false}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(ItemPageReader, UnitsSelectIsNoOption) {
    for (const char* units : {"units", "Units", "UNITS"}) {
        DocumentBuilder doc;
        const int form = ItemForm(doc, "x");
        doc.Select(form, units, {{"1", "1"}, {"2", "2"}});
        doc.Select(form, "size", {{"s", "S"}, {"m", "M"}, {"l", "L"}});
        Reader r;
        const auto items = r.Read(doc);
        ASSERT_EQ(items.size(), 1u) << units;
        ASSERT_EQ(items[0].OptionCount, 1) << units;
        const core::ItemOption& size = items[0].Options[0];
        EXPECT_EQ(size.Type, "select");
        EXPECT_EQ(size.Name, "size");
        EXPECT_EQ(size.ChoiceValues, (std::vector<std::string>{"s", "m", "l"}));
        EXPECT_EQ(size.ChoiceTexts, (std::vector<std::string>{"S", "M", "L"}));
        EXPECT_TRUE(size.Value.empty());
    }
}

TEST(ItemPageReader, SelectWalkStopsWhereOptionIndexFallsBack) {
    DocumentBuilder doc;
    const int form = ItemForm(doc, "x");
    const int select = doc.Select(form, "size", {{"a", "A"}, {"b", "B"}});
    doc.AddOption(select, "c", "C", 0);
    doc.AddOption(select, "d", "D", 3);
    doc.Select(form, "empty", {});
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items[0].OptionCount, 2);
    EXPECT_EQ(items[0].Options[0].ChoiceValues, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(items[0].Options[1].Name, "empty");
    EXPECT_TRUE(items[0].Options[1].ChoiceValues.empty());
}

TEST(ItemPageReader, IndicesToElementsOfTheWrongKindArePassedOver) {
    DocumentBuilder doc;
    const int form = ItemForm(doc, "x");
    const int select = doc.Select(form, "size", {{"s", "S"}});
    doc.At(select).options.push_back(form);  // not an option
    doc.At(select).options.push_back(12345);
    doc.At(form).controls.push_back(form);  // the form itself
    const int span = doc.Span("price2", "1");
    doc.At(form).controls.push_back(span);
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].OptionCount, 1);
    EXPECT_EQ(items[0].Options[0].ChoiceValues, std::vector<std::string>{"s"});
}

TEST(ItemPageReader, RadioInputsOfOneNameInAnyCaseMakeOneGroup) {
    DocumentBuilder doc;
    const int form = ItemForm(doc, "x");
    doc.Input(form, "color", "red", "radio");
    doc.Select(form, "size", {{"s", "S"}});
    doc.Input(form, "COLOR", "blue", "RADIO");
    doc.Input(form, "Color", "green", "radio");
    doc.Input(form, "", "lost", "radio");
    doc.Input(form, "gift", "", "radio");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items[0].OptionCount, 2);
    const core::ItemOption& color = items[0].Options[0];
    EXPECT_EQ(color.Type, "radio");
    EXPECT_EQ(color.Name, "color");
    EXPECT_EQ(color.ChoiceValues, (std::vector<std::string>{"red", "blue", "green"}));
    EXPECT_EQ(color.ChoiceTexts, color.ChoiceValues);
    EXPECT_EQ(items[0].Options[1].Name, "size");
}

TEST(ItemPageReader, EleventhOptionGroupIsDropped) {
    DocumentBuilder doc;
    const int form = ItemForm(doc, "x");
    for (int i = 0; i < 9; ++i) doc.Select(form, "s" + std::to_string(i), {{"v", "t"}});
    doc.Input(form, "tenth", "a", "radio");
    doc.Select(form, "eleventh", {{"v", "t"}});
    doc.Input(form, "twelfth", "b", "radio");
    doc.Input(form, "tenth", "c", "radio");  // an existing group still takes choices
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items[0].OptionCount, 10);
    EXPECT_EQ(items[0].Options[9].Name, "tenth");
    EXPECT_EQ(items[0].Options[9].ChoiceValues, (std::vector<std::string>{"a", "c"}));
}

TEST(ItemPageReader, HundredAndFirstCodeIsDropped) {
    DocumentBuilder doc;
    for (int i = 0; i < 101; ++i) ItemForm(doc, "code" + std::to_string(i));
    const int again = ItemForm(doc, "CODE5");  // a known code still merges
    doc.Input(again, "shop_name", "late");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items[99].ID, "code99");
    EXPECT_EQ(items[5].ShopName, "late");
}

TEST(ItemPageReader, InputsNeedNameAndValueAndMatchNamesExactly) {
    DocumentBuilder doc;
    const int form = ItemForm(doc, "x");
    doc.Input(form, "ITEM_ID", "upper");
    doc.Input(form, "item_id", "");
    doc.Input(form, "shop_name", "typed", "text");
    doc.Input(form, "Shopurl", "ignored");
    doc.At(form).controls.push_back(9999);  // an index the snapshot does not hold
    doc.At(form).controls.push_back(-1);
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ID, "x");
    EXPECT_EQ(items[0].ShopName, "typed");
    EXPECT_TRUE(items[0].ShopURL.empty());
}

TEST(ItemPageReader, FormWithoutCodeGivesNoRecord) {
    DocumentBuilder doc;
    const int form = doc.Form(kBasket);
    doc.Input(form, "shop_name", "shop");
    Reader r;
    EXPECT_TRUE(r.Read(doc).empty());
    EXPECT_EQ(r.View.HowEnded(), Outcome::Completed);
}

// Pins the local time zone so sale times have known values.
class InJapanTime : public testing::Test {
    test::JapanTimeZone Zone_;
};

TEST_F(InJapanTime, PriceAndTimeSaleServeOnlyTheNextOrderForm) {
    DocumentBuilder doc;
    doc.Span("time_sale", Sjis("2011年01月05日09時30分～2011年01月06日"));
    doc.Span("PRICE2", Sjis("  1,980円 \n"));
    doc.Span("item_name", "Shared");
    doc.Form("http://search.localhost/");  // not an order form: uses nothing up
    ItemForm(doc, "first");
    ItemForm(doc, "second");
    doc.Span("price2", "2,000");  // no yen sign: ignored
    doc.Span("price2", Sjis("500円"));
    doc.Span("time_sale", Sjis("2011年13月05日09時30分～"));
    ItemForm(doc, "third");
    Reader r;
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Price, Sjis("1,980円"));
    EXPECT_EQ(items[0].SaleStart, 1294187400);
    EXPECT_EQ(items[0].OrderTime, 1294187400);
    EXPECT_EQ(items[0].Name, "Shared");
    EXPECT_TRUE(items[1].Price.empty());
    EXPECT_EQ(items[1].SaleStart, 0);
    EXPECT_EQ(items[1].Name, "Shared");
    EXPECT_EQ(items[2].Price, Sjis("500円"));
    EXPECT_EQ(items[2].SaleStart, 0);
    EXPECT_EQ(items[2].OrderTime, 0);
}

TEST(ItemPageReader, SpanClassMustMatchWholly) {
    DocumentBuilder doc;
    doc.Span("price2 big", Sjis("1円"));
    doc.Span("item_name x", "Name");
    doc.At(doc.Element("DIV", "price2")).innerText = Sjis("2円");
    ItemForm(doc, "x");
    Reader r;
    const auto items = r.Read(doc);
    EXPECT_TRUE(items[0].Price.empty());
    EXPECT_TRUE(items[0].Name.empty());
}

TEST(ItemPageReader, ErrorPageYieldsNothing) {
    DocumentBuilder doc;
    ItemForm(doc, "x");
    doc.Doc.source =
        "<title>\xa1\xda\xb3\xda\xc5\xb7\xbb\xd4\xbe\xec\xa1\xdb\xa5\xa8\xa5\xe9\xa1\xbc</title>";
    Reader r;
    EXPECT_TRUE(r.Read(doc).empty());
    EXPECT_EQ(r.View.HowEnded(), Outcome::ErrorPage);
}

TEST(BookPageReader, ReadsTheProductBlock) {
    DocumentBuilder doc;
    doc.Span("fn", "Outside");
    doc.Input(-1, "item_id", "outside");
    doc.Element("DIV", "hproduct", "productInfo");
    doc.Span("fn", "Title");
    doc.Span("subTitle", "Vol. 1");
    doc.Span("subTitle", "Part<br>2");
    doc.Span("price", "1,500");
    doc.Input(-1, "item_id", "text-typed", "text");
    doc.Input(-1, "item_id", "book-1");
    doc.Span("fn", "After the code");
    Reader r(kBookUrl);
    const auto items = r.Read(doc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ID, "book-1");
    EXPECT_EQ(items[0].Name, "Title Vol. 1 Part 2");
    EXPECT_EQ(items[0].Price, Sjis("1,500円"));
    EXPECT_EQ(items[0].ShopName, Sjis("楽天ブックス"));
    EXPECT_TRUE(items[0].ShopURL.empty());
    EXPECT_EQ(items[0].URL, kBookUrl);
    EXPECT_EQ(items[0].OrderCnt, 1);
}

struct BookCase {
    const char* name;
    const char* divTag;
    const char* divId;
    const char* divClass;
    bool hiddenCode;
    const char* expectedId;  // empty: no record
};

class BookBlock : public testing::TestWithParam<BookCase> {};

TEST_P(BookBlock, CodeComesFromTheBlock) {
    const BookCase& c = GetParam();
    DocumentBuilder doc;
    ItemForm(doc, "ordinary");  // order forms play no part on book pages
    doc.Element(c.divTag, c.divClass, c.divId);
    doc.Span("fn", "Title");
    doc.Span("price", Sjis("1,500円"));
    if (c.hiddenCode) doc.Input(-1, "item_id", "b1");
    Reader r(kBookUrl);
    const auto items = r.Read(doc);
    if (std::string(c.expectedId).empty()) {
        EXPECT_TRUE(items.empty());
        return;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ID, c.expectedId);
    EXPECT_EQ(items[0].Price, Sjis("1,500円"));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BookBlock,
    testing::Values(BookCase{"WithCode", "DIV", "productInfo", "hproduct", true, "b1"},
                    BookCase{"LowerCaseTag", "div", "productInfo", "hproduct", true, "b1"},
                    BookCase{"NoHiddenCodeGivesDash", "DIV", "productInfo", "hproduct", false, "-"},
                    BookCase{"IdCaseCounts", "DIV", "productinfo", "hproduct", true, ""},
                    BookCase{"ClassMustMatchWholly", "DIV", "productInfo", "hproduct x", true, ""},
                    BookCase{"NotADiv", "SECTION", "productInfo", "hproduct", true, ""}),
    [](const testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

TEST(ReadEnd, StartNavigatesAndArmsTheLimit) {
    FakePage page;
    ManualTimer timer;
    CRakutenIteminfoGetView view(page, timer, TestEndpoints(), std::chrono::milliseconds(250));
    EXPECT_FALSE(view.Done());
    view.StartRead(kItemUrl);
    EXPECT_EQ(page.Navigated, std::vector<std::string>{kItemUrl});
    EXPECT_TRUE(timer.Armed());
    EXPECT_EQ(timer.Delay, std::chrono::milliseconds(250));
    EXPECT_FALSE(view.Done());
    EXPECT_EQ(CRakutenIteminfoGetView::kReadLimit, std::chrono::milliseconds(15000));
}

TEST(ReadEnd, CompletionUnderAnotherAddressLeavesTheTimerToEndIt) {
    Reader r;
    DocumentBuilder doc;
    ItemForm(doc, "x");
    EXPECT_TRUE(r.Read(doc, "http://item.localhost:8123/shop/item-2/").empty());
    EXPECT_FALSE(r.View.Done());
    EXPECT_TRUE(r.Timer.Armed());
    r.Timer.Fire();
    EXPECT_TRUE(r.View.Done());
    EXPECT_EQ(r.View.HowEnded(), Outcome::TimedOut);
    EXPECT_EQ(r.View.RecordsInUse(), 0);
}

TEST(ReadEnd, AddressIsComparedIgnoringCase) {
    Reader r;
    DocumentBuilder doc;
    ItemForm(doc, "x");
    EXPECT_EQ(r.Read(doc, "HTTP://ITEM.localhost:8123/SHOP/item-1/").size(), 1u);
    EXPECT_FALSE(r.Timer.Armed());
    EXPECT_EQ(r.View.HowEnded(), Outcome::Completed);
}

TEST(ReadEnd, NavigationErrorEndsAtOnceAndLaterEventsChangeNothing) {
    Reader r;
    r.Page.Listener->OnNavigateError(kItemUrl, 404);
    EXPECT_TRUE(r.View.Done());
    EXPECT_EQ(r.View.HowEnded(), Outcome::NavigationError);
    EXPECT_FALSE(r.Timer.Armed());
    DocumentBuilder doc;
    ItemForm(doc, "x");
    EXPECT_TRUE(r.Read(doc).empty());
    EXPECT_EQ(r.View.HowEnded(), Outcome::NavigationError);
}

TEST(ReadEnd, EventsBeforeStartAreIgnored) {
    FakePage page;
    ManualTimer timer;
    CRakutenIteminfoGetView view(page, timer, TestEndpoints());
    DocumentBuilder doc;
    page.Complete(doc.Doc, "");
    page.Listener->OnNavigateError("", 0);
    EXPECT_FALSE(view.Done());
}

TEST(ReadEnd, MissingDocumentCompletesWithoutItems) {
    FakePage page;
    ManualTimer timer;
    CRakutenIteminfoGetView view(page, timer, TestEndpoints());
    view.StartRead(kItemUrl);
    page.Listener->OnDocumentComplete(kItemUrl);
    EXPECT_EQ(view.HowEnded(), Outcome::Completed);
    EXPECT_EQ(view.RecordsInUse(), 0);
}

TEST(ReadEnd, DestroyingTheViewDetachesItself) {
    FakePage page;
    ManualTimer timer;
    {
        CRakutenIteminfoGetView view(page, timer, TestEndpoints());
        view.StartRead(kItemUrl);
        EXPECT_EQ(page.Listener, &view);
    }
    EXPECT_EQ(page.Listener, nullptr);
    EXPECT_FALSE(timer.Armed());
}

}  // namespace
}  // namespace kiboro
