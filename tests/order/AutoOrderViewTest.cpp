// The order flow and its page steps over a recording page: states, retries, the book path, the
// login origin check, the order log, and the order second's hazards (events during the wait).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakePage.h"
#include "order/AutoOrderView.h"
#include "support/ManualTimer.h"

namespace kiboro {
namespace {

using test::DocBuilder;
using test::FakePage;
using test::FakeWait;

constexpr const char* kStart =
    "http://aff.localhost:8123/r?url=http%3A%2F%2Fitem.localhost%3A8123%2Fshop%2Fa%2F";
constexpr const char* kBasketAction = "http://basket.step.localhost:8123/rms/mall/basket/vc";
constexpr const char* kLoginUrl = "http://login.localhost:8123/login";
// "ありがとうございました" in EUC-JP, as the completion page sends it.
constexpr const char* kThanksEuc =
    "\xa4\xa2\xa4\xea\xa4\xac\xa4\xc8\xa4\xa6\xa4\xb4\xa4\xb6\xa4\xa4\xa4\xde\xa4\xb7\xa4\xbf";

core::Endpoints SimEndpoints() {
    core::Endpoints e;
    e.ItemHost = "item.localhost:8123";
    e.BooksHost = {"http", "books.localhost:8123"};
    e.LoginHost = "http://login.localhost:8123";
    e.OrderStepHost = "basket.step.localhost:8123";
    e.BooksStepHost = {"https", "books-step.localhost:8123"};
    e.AskStepHost = "ask.step.localhost:8123";
    e.ReserveStepHost = "reserve.step.localhost:8123";
    e.MarketDomain = ".localhost";
    e.AffiliateRedirectUrl = "http://aff.localhost:8123/r?url=";
    return e;
}

struct RecordingWindow final : order::OrderWindow {
    std::vector<int> results;
    std::vector<int> states;
    // As the numbers of the outcome message and of the order log.
    void PostOrderResult(core::OrderOutcome result) override { results.push_back(static_cast<int>(result)); }
    void OnPageState(order::OrderPage state) override { states.push_back(static_cast<int>(state)); }
};

// Pages shaped like the marketplace's, small enough to read.
browser::Document ItemPage(const std::string& itemId = "shop:10001") {
    DocBuilder b("http://item.localhost:8123/shop/a/");
    const int f = b.Form(kBasketAction);
    b.Input(f, "hidden", "item_id", itemId);
    b.Input(f, "text", "units", "1");
    b.Input(f, "submit", "", "buy");
    return b.Build();
}
browser::Document BasketPage(bool quick) {
    DocBuilder b("http://basket.step.localhost:8123/rms/mall/basket/vc");
    const int f = b.Form("http://basket.step.localhost:8123/rms/mall/basket/order");
    if (quick) b.Input(f, "image", "quick", "", "http://img.localhost:8123/order_quick_button.gif");
    b.Input(f, "image", "order", "", "http://img.localhost:8123/order_button.gif");
    return b.Build();
}
browser::Document LoginPage(const std::string& url = kLoginUrl, const std::string& action = kLoginUrl) {
    DocBuilder b(url);
    const int f = b.Form(action);
    b.Input(f, "text", "u");
    b.Input(f, "password", "p");
    b.Input(f, "submit", "", "login");
    return b.Build();
}
browser::Document DeliveryPage() {
    DocBuilder b("http://basket.step.localhost:8123/rms/mall/basket/dlv");
    const int f = b.Form("http://basket.step.localhost:8123/rms/mall/DlvPaymentFork");
    b.Input(f, "radio", "payment", "1");
    b.Input(f, "radio", "payment", "2");
    b.Input(f, "radio", "delivery", "1");
    b.Input(f, "radio", "delivery", "2");
    return b.Build();
}
browser::Document ConfirmPage() {
    DocBuilder b("http://basket.step.localhost:8123/rms/mall/basket/confirm");
    const int f = b.Form("http://basket.step.localhost:8123/rms/mall/commit");
    b.Checked(f, "checkbox", "rmail_check");
    b.Input(f, "image", "commit_order", "", "http://img.localhost:8123/commit.gif");
    return b.Build();
}
browser::Document ThanksPage() {
    DocBuilder b("http://basket.step.localhost:8123/rms/mall/basket/done");
    b.Source(std::string("<html><body>") + kThanksEuc + "</body></html>");
    return b.Build();
}
browser::Document ErrorPage(const std::string& url = "http://basket.step.localhost:8123/err") {
    DocBuilder b(url);
    b.Source("<html><img src=\"/img/error.gif\"></html>");
    return b.Build();
}
browser::Document EmptyPage(const std::string& url = "http://other.localhost:8123/") {
    return DocBuilder(url).Build();
}

class AutoOrderViewTest : public ::testing::Test {
  protected:
    AutoOrderViewTest() {
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-order-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir_);
        View_ = MakeView();
        HandOver_.Order.ID = "shop:10001";
        HandOver_.Order.OrderCnt = 3;
        HandOver_.Order.OrderTime = 1'900'000'000;
        HandOver_.Settings.UserID = "member";
        HandOver_.Settings.Password = "s3cret-pass";
        HandOver_.Settings.UseQuickOrder = 0;
    }
    std::unique_ptr<CAutoOrderView> MakeView() {
        return std::make_unique<CAutoOrderView>(
            HandOver_, Page_, Wait_, Timer_, OrderViewOptions{SimEndpoints(), Dir_ / "kiboro.log", &Window_});
    }
    ~AutoOrderViewTest() override {
        View_.reset();
        std::filesystem::remove_all(Dir_);
    }

    std::string ReadLog() const {
        std::ifstream in(Dir_ / "kiboro.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path Dir_;
    core::OrderHandOver HandOver_;
    FakePage Page_;
    FakeWait Wait_{Page_};
    test::ManualTimer Timer_;
    RecordingWindow Window_;
    std::unique_ptr<CAutoOrderView> View_;
};

TEST_F(AutoOrderViewTest, OrdinaryOrderWalksAllPagesAndSucceedsOnce) {
    View_->StartFlow(kStart);
    EXPECT_EQ(Page_.CallsOf("navigate"), std::vector<std::string>{std::string("navigate ") + kStart});
    EXPECT_FALSE(View_->IsBookOrder());

    Page_.Complete(EmptyPage("http://aff.localhost:8123/r"));  // the redirect page: nothing to do
    EXPECT_EQ(View_->PageState(), order::OrderPage::ItemPage);
    Page_.Complete(ItemPage());
    Page_.Complete(BasketPage(false));
    Page_.Complete(LoginPage());
    Page_.Complete(DeliveryPage());
    Page_.Complete(ConfirmPage());
    Page_.Complete(ThanksPage());

    EXPECT_EQ(Window_.states, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(Window_.results, std::vector<int>{0});
    EXPECT_EQ(View_->RetryCount(), 0);
    EXPECT_EQ(Page_.CallsOf("submit").size(), 3u);  // item form, login form, delivery form
    // After the outcome the view does nothing more.
    Page_.Complete(ThanksPage());
    EXPECT_EQ(Window_.results, std::vector<int>{0});
}

TEST_F(AutoOrderViewTest, ItemFormIsFilledBeforeTheWaitAndSubmittedAfterIt) {
    View_->StartFlow(kStart);
    Page_.calls.clear();
    Page_.Complete(ItemPage());
    // Controls of the item page: 0 form, 1 item_id, 2 units, 3 submit.
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"value 2 3", "wait 1900000000",
                                                     "warm http://basket.step.localhost:8123", "submit 0"}));
}

// The connection the form leaves on is opened inside the wait, to the form's own origin; with the
// warm-up off the wait has nothing to run.
TEST_F(AutoOrderViewTest, WaitWarmsTheConnectionToTheFormsTarget) {
    struct Case {
        const char* name;
        std::string action;
        bool warms;
        std::vector<std::string> warmCalls;
    };
    const std::vector<Case> cases = {
        {"HttpsWithPort",
         "https://basket.step.localhost:8123/rms/mall/basket/vc?x=1",
         true,
         {"warm https://basket.step.localhost:8123"}},
        {"OriginAsTheParserWritesIt",
         "HTTPS://me@Basket.Step.localhost:08123\\rms?x=1",
         true,
         {"warm https://basket.step.localhost:8123"}},
        {"Off", kBasketAction, false, {}},
    };
    FakeWait coldWait{Page_};
    CAutoOrderView cold(HandOver_, Page_, coldWait, Timer_,
                        OrderViewOptions{SimEndpoints(), Dir_ / "kiboro.log", &Window_, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAutoOrderView& view = c.warms ? *View_ : cold;
        DocBuilder b;
        const int f = b.Form(c.action);
        b.Input(f, "hidden", "item_id", "shop:10001");
        b.Input(f, "submit", "", "buy");
        Page_.calls.clear();
        Page_.Load(b.Build());
        EXPECT_TRUE(view.ItemPageStep());
        EXPECT_EQ(Page_.CallsOf("warm"), c.warmCalls);
    }
}

// The item form is the one whose target the address parser puts on the basket or reservation host
// (the book store's order host for a book order), whatever the rest of its address says.
TEST_F(AutoOrderViewTest, ItemFormIsChosenByItsTargetsParsedHost) {
    struct Case {
        const char* name;
        std::string start;
        std::string action;
        bool chosen;
    };
    const std::string market = kStart;
    const std::string books = "http://books.localhost:8123/rb/item/1/";
    const std::vector<Case> cases = {
        {"BasketHost", market, kBasketAction, true},
        {"ReservationHost", market, "https://reserve.step.localhost:8123/r", true},
        {"HostInCapitals", market, "http://BASKET.step.localhost:8123/rms", true},
        {"HostNamedInTheQuery", market, "https://cart.example/vc?via=basket.step.localhost:8123", false},
        {"HostAsUserInformation", market, "https://basket.step.localhost:8123@cart.example/vc", false},
        {"HostBehindABackslash", market, "https://cart.example\\@basket.step.localhost:8123/vc", false},
        {"HostWithAnotherPort", market, "https://basket.step.localhost:8124/vc", false},
        {"HostInAScript", market, "javascript:void('https://basket.step.localhost:8123/')", false},
        {"InquiryHost", market, "https://ask.step.localhost:8123/q", false},
        {"BookStoreHostOnAMarketOrder", market, "https://books-step.localhost:8123/bs", false},
        {"BookStoreHost", books, "https://books-step.localhost:8123/bs", true},
        {"BasketHostOnABookOrder", books, kBasketAction, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View_->StartFlow(c.start);  // a book order by its start address
        ASSERT_EQ(View_->IsBookOrder(), c.start == books);
        DocBuilder b(c.start);
        const int f = b.Form(c.action);
        b.Input(f, "hidden", "item_id", "shop:10001");
        b.Input(f, "submit", "", "buy");
        Page_.calls.clear();
        Page_.Load(b.Build());
        EXPECT_EQ(View_->ItemPageStep(), c.chosen);
        EXPECT_EQ(Page_.CallsOf("submit").size(), c.chosen ? 1u : 0u);
    }
}

struct DriverCase {
    const char* name;
    int state;
    int retry;
    bool quickUsed;
    browser::Document page;
    int wantState;
    int wantRetry;
    std::vector<std::string> wantNavigations;
    std::vector<int> wantResults;
};

class DriverTable : public AutoOrderViewTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverTable, MovesStateRetryAndNavigation) {
    const DriverCase& c = GetParam();
    View_->StartFlow(kStart);
    View_->ResumeAt(static_cast<order::OrderPage>(c.state), c.retry, c.quickUsed,
                    "http://prev.localhost:8123/page");
    Page_.calls.clear();
    Page_.Complete(c.page);
    EXPECT_EQ(static_cast<int>(View_->PageState()), c.wantState);
    EXPECT_EQ(View_->RetryCount(), c.wantRetry);
    EXPECT_EQ(View_->PreviousUrl(), "http://prev.localhost:8123/page");
    EXPECT_EQ(Page_.CallsOf("navigate"), c.wantNavigations);
    EXPECT_EQ(Window_.results, c.wantResults);
}

const std::string kBack = "navigate http://prev.localhost:8123/page";
const std::string kRestart = std::string("navigate ") + kStart;

INSTANTIATE_TEST_SUITE_P(
    Rows, DriverTable,
    ::testing::Values(
        DriverCase{"ErrorPageInState1RestartsFromStart", 1, 0, false, ErrorPage(), 1, 1, {kRestart}, {}},
        DriverCase{"ErrorPageInState4GoesBackToState3", 4, 0, false, ErrorPage(), 3, 1, {kBack}, {}},
        DriverCase{"ErrorPageAtRetry19EndsInFailure", 4, 19, false, ErrorPage(), 3, 20, {}, {1}},
        DriverCase{"ItemPageWithoutFormWaits", 1, 0, false, EmptyPage(), 1, 0, {}, {}},
        DriverCase{"BasketWithoutButtonCountsWithoutNavigating", 2, 0, false, EmptyPage(), 2, 1, {}, {}},
        DriverCase{"BasketClickMovesToLogin", 2, 0, false, BasketPage(false), 3, 0, {}, {}},
        DriverCase{"LoginWithoutFieldsGoesBackToBasket", 3, 0, false, EmptyPage(), 2, 1, {kBack}, {}},
        DriverCase{"LoginAfterQuickOrderSkipsDelivery", 3, 0, true, LoginPage(), 5, 0, {}, {}},
        DriverCase{"DeliveryWithoutRadiosGoesBackToLogin", 4, 0, false, EmptyPage(), 3, 1, {kBack}, {}},
        DriverCase{"ConfirmWithoutCommitGoesBackToDelivery", 5, 0, false, EmptyPage(), 4, 1, {kBack}, {}},
        DriverCase{"CompletionWithoutThanksGoesBackToConfirm", 6, 0, false, EmptyPage(), 5, 1, {kBack}, {}},
        DriverCase{"CompletionWithThanksSucceeds", 6, 0, false, ThanksPage(), 6, 0, {}, {0}},
        DriverCase{"StepFailingAtRetry19EndsInFailure", 5, 19, false, EmptyPage(), 4, 20, {}, {1}}),
    [](const ::testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST_F(AutoOrderViewTest, NavigationErrorRestartsUncountedUntilTheLimit) {
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::Login);
    Page_.calls.clear();
    Page_.FailNavigation("http://x.localhost:8123/");
    // A page that keeps failing is asked for again only after a pause.
    EXPECT_TRUE(Page_.CallsOf("navigate").empty());
    ASSERT_TRUE(Timer_.Armed());
    EXPECT_EQ(Timer_.Delay, CAutoOrderView::kRestartPause);
    Timer_.Fire();
    EXPECT_EQ(Page_.CallsOf("navigate"), std::vector<std::string>{kRestart});
    EXPECT_EQ(View_->PageState(), order::OrderPage::ItemPage);
    EXPECT_EQ(View_->RetryCount(), 0);
    EXPECT_TRUE(Window_.results.empty());

    View_->ResumeAt(View_->PageState(), 20);
    Page_.calls.clear();
    Page_.FailNavigation("http://x.localhost:8123/");
    Timer_.Fire();
    EXPECT_TRUE(Page_.CallsOf("navigate").empty());
    EXPECT_EQ(Window_.results, std::vector<int>{1});
}

TEST_F(AutoOrderViewTest, StopCancelsAPendingRestart) {
    View_->StartFlow(kStart);
    Page_.calls.clear();
    Page_.FailNavigation("http://x.localhost:8123/");
    View_->Stop();
    EXPECT_FALSE(Timer_.Armed());
    EXPECT_TRUE(Page_.calls.empty());
}

TEST_F(AutoOrderViewTest, CountWithoutNavigationEndsAtTheNextNavigation) {
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::Basket, 19);
    Page_.Complete(EmptyPage());  // basket without buttons: 20, no navigation yet
    EXPECT_TRUE(Window_.results.empty());
    Page_.Complete(ErrorPage());  // the next navigation finds the limit
    EXPECT_EQ(Window_.results, std::vector<int>{1});
}

// ---- book orders --------------------------------------------------------------------------------

TEST_F(AutoOrderViewTest, BookOrderIsFoundInsideTheEncodedStartAddressAndSkipsOtherHosts) {
    View_->StartFlow("http://aff.localhost:8123/r?url=http%3A%2F%2Fbooks.localhost%3A8123%2Frb%2F123%2F");
    EXPECT_TRUE(View_->IsBookOrder());

    Page_.Complete(EmptyPage("http://aff.localhost:8123/r"));
    EXPECT_EQ(View_->CurrentUrl(), "http://aff.localhost:8123/r");
    EXPECT_EQ(ReadLog(), "");  // no log entry, no step for another host

    DocBuilder b("http://books.localhost:8123/rb/123/");
    const int f = b.Form("http://books-step.localhost:8123/bs/basket");
    b.Input(f, "text", "units", "1");
    b.Input(f, "submit", "", "add");
    b.Input(f, "text", "after", "x");
    Page_.calls.clear();
    Page_.Complete(b.Build());
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"value 1 3", "wait 1900000000",
                                                     "warm http://books-step.localhost:8123", "submit 0"}));
    EXPECT_EQ(View_->PageState(), order::OrderPage::Basket);
    EXPECT_EQ(View_->PreviousUrl(), "http://aff.localhost:8123/r");

    // Only the store's own pages count: its order pages under https, as BooksStepHost names them.
    // The same host under plain http is another page: no log entry, no step.
    const auto basketPage = [](const std::string& origin) {
        DocBuilder basket(origin + "/rms/mall/basket/cart");
        const int bf = basket.Form(origin + "/rms/mall/basket/order");
        basket.Input(bf, "image", "order", "", "/img/order_button.gif");
        return basket.Build();
    };
    const std::string logBefore = ReadLog();
    Page_.calls.clear();
    Page_.Complete(basketPage("http://books-step.localhost:8123"));
    EXPECT_TRUE(Page_.calls.empty());
    EXPECT_EQ(ReadLog(), logBefore);
    EXPECT_EQ(View_->PageState(), order::OrderPage::Basket);
    Page_.Complete(basketPage("https://books-step.localhost:8123"));
    EXPECT_EQ(Page_.CallsOf("click").size(), 1u);
    EXPECT_EQ(View_->PageState(), order::OrderPage::Login);

    // The store logs in on its own order pages, with a form that posts to the login origin. A page
    // of the login origin itself is not one of the store's.
    Page_.calls.clear();
    Page_.Complete(LoginPage());
    EXPECT_TRUE(Page_.calls.empty());
    EXPECT_EQ(View_->PageState(), order::OrderPage::Login);
    Page_.Complete(LoginPage("https://books-step.localhost:8123/rms/mall/basket/login"));
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"value 1 member", "value 2 s3cret-pass", "submit 0"}));
    EXPECT_EQ(View_->PageState(), order::OrderPage::DeliveryPayment);
}

TEST_F(AutoOrderViewTest, BookStoreLoginPageTakesTheAccountOnlyForABookOrder) {
    const std::string storeLogin = "https://books-step.localhost:8123/rms/mall/basket/login";
    struct Case {
        const char* name;
        const char* start;
        std::string pageUrl;
        std::string action;
        bool submitted;
    };
    const Case cases[] = {
        {"book order", "http://books.localhost:8123/rb/item/1/", storeLogin, kLoginUrl, true},
        {"ordinary order", kStart, storeLogin, kLoginUrl, false},
        {"book order, form posting to the store", "http://books.localhost:8123/rb/item/1/", storeLogin,
         storeLogin, false},
        {"book order, store page under http", "http://books.localhost:8123/rb/item/1/",
         "http://books-step.localhost:8123/rms/mall/basket/login", kLoginUrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View_->StartFlow(c.start);
        Page_.Load(LoginPage(c.pageUrl, c.action));
        Page_.calls.clear();
        EXPECT_EQ(View_->LoginPageStep(), c.submitted);
        EXPECT_EQ(Page_.CallsOf("value").size(), c.submitted ? 2u : 0u)
            << "nothing may be typed into the page";
    }
}

TEST_F(AutoOrderViewTest, OrdinaryItemAddressIsNoBookOrder) {
    View_->StartFlow("http://item.localhost:8123/books-corner/item/");
    EXPECT_FALSE(View_->IsBookOrder());
}

// ---- the item page step -------------------------------------------------------------------------

TEST_F(AutoOrderViewTest, FirstBasketFormForAnotherItemEndsTheStep) {
    DocBuilder b("http://item.localhost:8123/shop/a/");
    const int other = b.Form(kBasketAction);
    b.Input(other, "hidden", "item_id", "shop:99999");
    b.Input(other, "submit", "", "buy");
    const int mine = b.Form(kBasketAction);
    b.Input(mine, "hidden", "item_id", "shop:10001");
    b.Input(mine, "submit", "", "buy");
    Page_.Load(b.Build());
    EXPECT_FALSE(View_->ItemPageStep());
    EXPECT_TRUE(Page_.CallsOf("submit").empty());
}

TEST_F(AutoOrderViewTest, UnitsSelectGetsTheIndexOfTheQuantity) {
    DocBuilder b;
    const int f = b.Form(kBasketAction);
    const int units = b.Select(f, "units", {"1", "2", "3", "4"});
    b.Input(f, "hidden", "item_id", "shop:10001");
    b.Input(f, "submit", "", "buy");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->ItemPageStep());
    EXPECT_EQ(Page_.calls.front(), "selectedIndex " + std::to_string(units) + " 2");
}

TEST_F(AutoOrderViewTest, SubmitBeforeItemIdSubmitsAtTheItemIdAndLeavesLaterUnits) {
    DocBuilder b;
    const int f = b.Form(kBasketAction);
    b.Input(f, "submit", "", "buy");
    b.Input(f, "hidden", "item_id", "shop:10001");
    b.Input(f, "text", "units", "1");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->ItemPageStep());
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"wait 1900000000",
                                                     "warm http://basket.step.localhost:8123", "submit 0"}));
}

TEST_F(AutoOrderViewTest, OptionsSetOnlyTheMatchingRadioAndSelectChoice) {
    HandOver_.Order.OptionCount = 3;
    HandOver_.Order.Options[0] = core::ItemOption{"radio", "color", "red", {}, {}};
    HandOver_.Order.Options[1] = core::ItemOption{"select", "size", "L", {}, {}};
    HandOver_.Order.Options[2] = core::ItemOption{"radio", "wrap", "", {}, {}};  // no choice: never matches
    DocBuilder b;
    const int f = b.Form(std::string("http://reserve.step.localhost:8123/rsv"));
    b.Input(f, "radio", "color", "blue");
    const int red = b.Input(f, "radio", "color", "red");
    b.Input(f, "radio", "pattern", "red");
    b.Input(f, "radio", "wrap", "");
    const int size = b.Select(f, "size", {"S", "M", "L"});
    b.Input(f, "hidden", "item_id", "shop:10001");
    b.Input(f, "submit", "", "buy");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->ItemPageStep());
    const int large = Page_.CurrentDocument()->all[static_cast<std::size_t>(size)].options[2];
    EXPECT_EQ(Page_.calls,
              (std::vector<std::string>{"checked " + std::to_string(red) + " 1",
                                        "selected " + std::to_string(large) + " 1", "wait 1900000000",
                                        "warm http://reserve.step.localhost:8123", "submit 0"}));
}

TEST_F(AutoOrderViewTest, InputsWithoutValueArePassedOver) {
    DocBuilder b;
    const int f = b.Form(kBasketAction);
    b.Input(f, "hidden", "item_id", "shop:10001");
    b.Input(f, "submit", "", "");  // a submit without a value is no submit here
    Page_.Load(b.Build());
    EXPECT_FALSE(View_->ItemPageStep());
}

// ---- the other steps ----------------------------------------------------------------------------

TEST_F(AutoOrderViewTest, QuickOrderButtonOnlyWhenEnabled) {
    Page_.Load(BasketPage(true));
    HandOver_.Settings.UseQuickOrder = 0;
    EXPECT_TRUE(View_->BasketPageStep());
    EXPECT_FALSE(View_->QuickOrderUsed());
    EXPECT_EQ(Page_.CallsOf("click"), std::vector<std::string>{"click 2"});

    Page_.calls.clear();
    HandOver_.Settings.UseQuickOrder = 1;
    EXPECT_TRUE(View_->BasketPageStep());
    EXPECT_TRUE(View_->QuickOrderUsed());
    EXPECT_EQ(Page_.CallsOf("click"), std::vector<std::string>{"click 1"});

    Page_.calls.clear();
    View_->ResumeAt(View_->PageState());
    Page_.Load(BasketPage(false));  // enabled, but the page has no quick-order button
    EXPECT_TRUE(View_->BasketPageStep());
    EXPECT_FALSE(View_->QuickOrderUsed());
}

TEST_F(AutoOrderViewTest, PaymentFallsBackToSecondNameWhenOrdinalIsMissing) {
    DocBuilder b;
    const int f = b.Form("http://basket.step.localhost:8123/DlvPaymentFork");
    b.Checked(f, "radio", "payment", "1");
    b.Input(f, "radio", "payment", "2");
    const int other = b.Form("http://basket.step.localhost:8123/x");
    b.Input(other, "radio", "pymntId", "a");
    b.Input(other, "radio", "pymntId", "b");
    const int third = b.Input(other, "radio", "pymntId", "c");  // counted across forms
    b.Input(f, "radio", "dlvId", "1");
    HandOver_.Settings.AutoOrderSelectPaymentNo = 3;
    HandOver_.Settings.AutoOrderSelectDeliveryNo = 1;
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->DeliveryPaymentStep());
    const auto& all = Page_.CurrentDocument()->all;
    EXPECT_FALSE(all[1].checked);
    EXPECT_FALSE(all[2].checked);
    EXPECT_TRUE(all[static_cast<std::size_t>(third)].checked);
    EXPECT_EQ(Page_.CallsOf("submit"), std::vector<std::string>{"submit 0"});
}

TEST_F(AutoOrderViewTest, DeliveryFallsBackToButtonB004) {
    DocBuilder b;
    const int f = b.Form("http://basket.step.localhost:8123/other");
    b.Input(f, "radio", "payment", "1");
    b.Input(f, "radio", "delivery", "1");
    const int button = b.Input(f, "submit", "B004", "next");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->DeliveryPaymentStep());
    EXPECT_EQ(Page_.CallsOf("click"), std::vector<std::string>{"click " + std::to_string(button)});
}

TEST_F(AutoOrderViewTest, ConfirmClearsMailBoxesBySubstringAndFallsBackToB001) {
    DocBuilder b;
    const int f = b.Form("http://basket.step.localhost:8123/commit");
    const int news = b.Checked(f, "checkbox", "shop_news_check_123");
    const int keep = b.Checked(f, "checkbox", "agree");
    const int button = b.Input(f, "submit", "B001", "commit");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->ConfirmPageStep());
    const auto& all = Page_.CurrentDocument()->all;
    EXPECT_FALSE(all[static_cast<std::size_t>(news)].checked);
    EXPECT_TRUE(all[static_cast<std::size_t>(keep)].checked);
    EXPECT_EQ(Page_.CallsOf("click"), std::vector<std::string>{"click " + std::to_string(button)});
}

// ---- the login step: credentials reach the configured origin only -------------------------------

struct LoginCase {
    const char* name;
    std::string pageUrl;
    std::string action;
    bool submitted;
};

class LoginOrigin : public AutoOrderViewTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOrigin, FillsAndSubmitsOnlyOnTheLoginOrigin) {
    const LoginCase& c = GetParam();
    Page_.Load(LoginPage(c.pageUrl, c.action));
    EXPECT_EQ(View_->LoginPageStep(), c.submitted);
    if (c.submitted) {
        EXPECT_EQ(Page_.calls,
                  (std::vector<std::string>{"value 1 member", "value 2 s3cret-pass", "submit 0"}));
    } else {
        EXPECT_TRUE(Page_.calls.empty()) << "nothing may be typed into the page";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoginOrigin,
    ::testing::Values(
        LoginCase{"ExactOrigin", kLoginUrl, "http://login.localhost:8123/auth?x=1", true},
        LoginCase{"SchemeAndHostCaseIgnored", "http://login.localhost:8123/", "HTTP://Login.LocalHost:8123/a",
                  true},
        LoginCase{"LookAlikeHostSuffix", "http://login.localhost.evil.localhost:8123/login", kLoginUrl,
                  false},
        LoginCase{"LookAlikeHostPrefix", "http://xlogin.localhost:8123/login", kLoginUrl, false},
        LoginCase{"HostOnlyInPath", "http://evil.localhost:8123/login.localhost:8123/", kLoginUrl, false},
        LoginCase{"UserInfoTrick", "http://login.localhost:8123@evil.localhost:8123/", kLoginUrl, false},
        LoginCase{"OtherPort", "http://login.localhost:8124/login", kLoginUrl, false},
        LoginCase{"OtherScheme", "https://login.localhost:8123/login", kLoginUrl, false},
        LoginCase{"FormPostsElsewhere", kLoginUrl, "http://evil.localhost:8123/?http://login.localhost:8123",
                  false},
        LoginCase{"FormPostsToLookAlike", kLoginUrl, "http://login.localhost:8123.evil.localhost/", false}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(AutoOrderViewTest, LoginWithEmptyPasswordStillFillsBothAndSubmits) {
    HandOver_.Settings.Password.clear();
    Page_.Load(LoginPage());
    EXPECT_TRUE(View_->LoginPageStep());
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"value 1 member", "value 2 ", "submit 0"}));
}

TEST_F(AutoOrderViewTest, LoginFillsTheFieldsOfTheLoginFormOnly) {
    DocBuilder b(kLoginUrl);
    const int search = b.Form("http://login.localhost:8123/search");  // same origin, no "u"
    b.Input(search, "text", "p", "query");
    const int decoy = b.Form("http://search.localhost:8123/find");
    b.Input(decoy, "text", "u");
    b.Input(decoy, "password", "p");
    const int login = b.Form(kLoginUrl);
    const int user = b.Input(login, "text", "u");
    const int password = b.Input(login, "password", "p");
    b.Input(login, "submit", "", "login");
    Page_.Load(b.Build());
    EXPECT_TRUE(View_->LoginPageStep());
    EXPECT_EQ(Page_.calls, (std::vector<std::string>{"value " + std::to_string(user) + " member",
                                                     "value " + std::to_string(password) + " s3cret-pass",
                                                     "submit " + std::to_string(login)}));
}

// ---- elements that left the page ----------------------------------------------------------------

TEST_F(AutoOrderViewTest, ItemFormThatLeftThePageIsNeitherFilledOnNorSubmitted) {
    struct Case {
        const char* name;
        bool removeUnitsFirst;
        bool removeFormDuringWait;
        std::vector<std::string> calls;
    };
    // Controls of the item page: 0 form, 1 item_id, 2 units, 3 submit.
    const std::vector<Case> cases = {
        {"UnitsFieldGone", true, false, {}},
        {"FormGoneDuringTheWait",
         false,
         true,
         {"value 2 3", "wait 1900000000", "warm http://basket.step.localhost:8123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page_.calls.clear();
        Page_.Load(ItemPage());
        if (c.removeUnitsFirst) Page_.Remove(2);
        if (c.removeFormDuringWait) Wait_.duringWait = [this] { Page_.Remove(0); };
        EXPECT_FALSE(View_->ItemPageStep());
        EXPECT_EQ(Page_.calls, c.calls);
    }
    EXPECT_NE(ReadLog().find("page=1 not submitted: the quantity field is no longer"), std::string::npos);
    EXPECT_NE(ReadLog().find("page=1 not submitted: the form is no longer"), std::string::npos);
}

TEST_F(AutoOrderViewTest, StopWhileAnActionRunsEndsTheStepWithoutCommitting) {
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::Confirmation);
    // The window's time limit ends the run while the browser clears the first mail box.
    Page_.duringAction = [this] { View_->Stop(); };
    Page_.Complete(ConfirmPage());
    EXPECT_TRUE(Page_.CallsOf("click").empty()) << "the order was committed after its window ended";
    EXPECT_TRUE(Window_.results.empty());
}

// ---- the order second: events during the wait --------------------------------------------------

TEST_F(AutoOrderViewTest, CompletionDuringTheWaitNeverSubmitsTwice) {
    View_->StartFlow(kStart);
    // The item page completes again (a reload) while the step waits for the order second.
    Wait_.duringWait = [this] { Page_.Complete(ItemPage()); };
    Page_.Complete(ItemPage());
    EXPECT_EQ(Page_.CallsOf("submit").size(), 1u);
    EXPECT_EQ(View_->PageState(), order::OrderPage::Basket);
    EXPECT_EQ(Page_.CallsOf("wait").size(), 2u);  // the replaced form was not submitted
}

TEST_F(AutoOrderViewTest, BasketArrivingDuringTheWaitIsHandledAfterIt) {
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::ItemPage);
    Wait_.duringWait = [this] { Page_.Complete(BasketPage(false)); };
    Page_.Complete(ItemPage());
    // The filled form is gone: not submitted; the held completion runs in state 1 and waits again.
    EXPECT_TRUE(Page_.CallsOf("submit").empty());
    EXPECT_EQ(View_->PageState(), order::OrderPage::ItemPage);
    EXPECT_EQ(View_->CurrentUrl(), BasketPage(false).url);
}

TEST_F(AutoOrderViewTest, NavigationErrorDuringTheWaitNeverSendsTheItemFormAgain) {
    View_->StartFlow(kStart);
    // A main-frame navigation fails while the item page waits for the second; the page stays.
    Wait_.duringWait = [this] { Page_.FailNavigation("http://x.localhost:8123/"); };
    Page_.Complete(ItemPage());
    EXPECT_EQ(Page_.CallsOf("submit").size(), 1u);
    EXPECT_FALSE(Timer_.Armed()) << "an error older than the submission armed a restart";
    Page_.Complete(BasketPage(false));
    Timer_.Fire();
    EXPECT_EQ(Page_.CallsOf("submit").size(), 1u);
    EXPECT_EQ(Page_.CallsOf("navigate").size(), 1u) << "the item page was asked for again";
    EXPECT_EQ(View_->PageState(), order::OrderPage::Login);
}

TEST_F(AutoOrderViewTest, PageOfALaterStateCancelsAPendingRestart) {
    View_->StartFlow(kStart);
    Page_.Complete(ItemPage());
    ASSERT_EQ(View_->PageState(), order::OrderPage::Basket);
    // An error for the page being left, then the basket the submission led to.
    Page_.FailNavigation("http://x.localhost:8123/");
    ASSERT_TRUE(Timer_.Armed());
    View_->ResumeAt(order::OrderPage::Login);  // the basket step moved on
    Page_.Complete(LoginPage());
    EXPECT_FALSE(Timer_.Armed());
    // A page of the state that failed keeps the restart armed.
    Page_.FailNavigation("http://x.localhost:8123/");
    Page_.Complete(EmptyPage());
    EXPECT_TRUE(Timer_.Armed());
}

TEST_F(AutoOrderViewTest, StopDuringTheWaitLeavesThePageUntouched) {
    View_->StartFlow(kStart);
    Wait_.duringWait = [this] {
        View_->Stop();
        Page_.calls.clear();
    };
    Page_.Complete(ItemPage());
    EXPECT_TRUE(Page_.calls.empty());
    EXPECT_TRUE(Window_.results.empty());
    EXPECT_TRUE(Window_.states.empty());
    EXPECT_EQ(Page_.listener, nullptr);
    View_->StartFlow(kStart);
    View_->NavigateLimited("http://x.localhost:8123/");
    EXPECT_TRUE(Page_.calls.empty());
}

// ---- the order log ------------------------------------------------------------------------------

TEST_F(AutoOrderViewTest, LogIsReplacedPerRunHoldsPagesAndNeverThePassword) {
    View_.reset();
    {
        std::ofstream old(Dir_ / "kiboro.log");
        old << "last run";
    }
    View_ = MakeView();
    EXPECT_FALSE(std::filesystem::exists(Dir_ / "kiboro.log"));
    HandOver_.Settings.Password = "s3cret-pass";
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::Login);
    browser::Document login = LoginPage();
    login.source = "<form><input name=p value=\"s3cret-pass\"></form>";  // a page that echoes it
    Page_.Complete(login);

    EXPECT_EQ(ReadLog(), "page=3\r\n<form><input name=p value=\"********\"></form>\r\n");
    const auto perms = std::filesystem::status(Dir_ / "kiboro.log").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AutoOrderViewTest, LogHoldsTheSourceConvertedToShiftJis) {
    View_->StartFlow(kStart);
    View_->ResumeAt(order::OrderPage::Completion);
    Page_.Complete(ThanksPage());
    EXPECT_EQ(ReadLog(),
              "page=6\r\n<html><body>\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2\x82\xdc"
              "\x82\xb5\x82\xbd</body></html>\r\n");
}

}  // namespace
}  // namespace kiboro
