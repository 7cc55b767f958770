// Orders on today's pages end to end: the member signed in once in the settings file's browser
// profile, the scheduler runs the order window over QtWebEngine against the simulator's item page,
// buy box and basket application; the simulator's log says what was added and ordered, and when.

#include <QWebEngineProfile>
#include <ctime>

#include "OrderE2eFixture.h"
#include "SimAppPages.h"
#include "SimPages.h"
#include "browser/webengine/SignedInProfile.h"
#include "order/AutoOrderDialog.h"
#include "order/SignedInCheck.h"

namespace kiboro::test {
namespace {

constexpr int kCommitted = static_cast<int>(core::OrderOutcome::Committed);
constexpr int kFailed = static_cast<int>(core::OrderOutcome::NotCommitted);
constexpr int kUnconfirmed = static_cast<int>(core::OrderOutcome::Unconfirmed);

class AppOrderE2e : public OrderE2e {
  protected:
    void SetUp() override {
        OrderE2e::SetUp();
        if (HasFatalFailure()) return;
        const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(SettingsPath_);
        ASSERT_TRUE(profile) << profile.error().reason;
        const order::SignInOutcome signedIn =
            order::SignInOffScreen(*profile, Endpoints_, {Settings_.UserID, Settings_.Password});
        ASSERT_EQ(signedIn.status, order::SignInStatus::SignedIn) << order::DescribeSignIn(signedIn);
        SignedInProfile_ = [p = *profile] { return p; };
    }
    void TearDown() override {
        OrderE2e::TearDown();
        browser::ReleaseSignedInProfiles();
    }

    core::OrderItem AppOrder(const std::string& path, const std::string& id, int secondsAhead,
                             int count = 1) const {
        core::OrderItem item = Order("item", path, id, secondsAhead, count);
        item.Design = core::PageDesign::App;
        // As a read of its page names it: the basket's lines are told by these.
        item.Name = Utf8ToCp932(marketsim::AppItemName(std::stoll(id)));
        item.ShopName = Utf8ToCp932(marketsim::kShopName);
        return item;
    }
    // The simulator's socks in colour × size, no options.
    core::OrderItem Socks(int secondsAhead, const char* color, const char* size, int count = 1) const {
        core::OrderItem item = AppOrder("/sim-shop/app-socks/", "10000108", secondsAhead, count);
        for (const auto& [selector, value] : {std::pair{"カラー", color}, std::pair{"サイズ", size}}) {
            item.Options[static_cast<std::size_t>(item.OptionCount++)] =
                core::ItemOption{std::string(core::kVariantOptionType), Sjis(selector), Sjis(value), {}, {}};
        }
        return item;
    }

    // The simulator's mug: one variant, no options.
    core::OrderItem Mug(int secondsAhead, int count = 1) const {
        return AppOrder("/sim-shop/app-single/", "10000102", secondsAhead, count);
    }

    // Why the last run ended as it did, for a failing expectation.
    std::string Reason() const { return RunReceipt_ ? RunReceipt_->reason : "no receipt"; }

    // The calls of the basket application's add that reached it, and those it handled (made or
    // refused; a busy answer handles none).
    std::vector<marketsim::JsonValue> Adds() const { return Sim_.Requests("cart-add"); }
    std::vector<marketsim::JsonValue> AddsMade() const {
        std::vector<marketsim::JsonValue> made;
        for (auto& line : Sim_.LogLines())
            if (line.TextOf("event") == "cart-add") made.push_back(std::move(line));
        return made;
    }

    void ExpectNoAddBefore(std::int64_t orderTime) const {
        for (const auto& add : Adds())
            EXPECT_GE(add.IntOf("t_us"), orderTime * 1'000'000) << "add before the second";
    }

    static bool HasStep(const core::Receipt& receipt, std::string_view name) {
        return std::any_of(receipt.steps.begin(), receipt.steps.end(),
                           [name](const auto& step) { return step.step == name; });
    }
};

TEST_F(AppOrderE2e, OnSaleOrderAddsOnceAtItsSecondAndCommitsTheBasket) {
    const core::OrderItem item = Mug(4, 2);
    Table_.AddItem(item);

    EXPECT_EQ(RunScheduler(), kCommitted) << Reason();

    const auto adds = Adds();
    ASSERT_EQ(adds.size(), 1u);
    ExpectNoAddBefore(item.OrderTime);
    const auto made = AddsMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].TextOf("variant_id"), "sim-10000102");
    EXPECT_EQ(made[0].TextOf("quantity"), "2");
    EXPECT_EQ(made[0].TextOf("result_code"), "0");
    const auto commits = Sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].TextOf("store"), "cart");
    const marketsim::JsonValue* checked = commits[0].Find("checked");
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->items.empty()) << "mail magazines left chosen";

    ASSERT_TRUE(RunReceipt_);
    EXPECT_EQ(RunReceipt_->result, core::ReceiptResult::Success);
    EXPECT_EQ(RunReceipt_->design, core::ReceiptDesign::App);
    for (const char* step : {"item page", "buy box ready", "variant chosen", "added", "basket",
                             "confirmation", "final pressed", "complete"}) {
        EXPECT_TRUE(HasStep(*RunReceipt_, step)) << step;
    }
    ASSERT_TRUE(RunReceipt_->addedMs);
    EXPECT_GE(*RunReceipt_->addedMs, 0.0);
    ASSERT_TRUE(RunReceipt_->orderNumber);
    EXPECT_EQ(RunReceipt_->orderNumber->rfind("400001-", 0), 0u) << *RunReceipt_->orderNumber;
}

TEST_F(AppOrderE2e, TheStoredVariantIsChosenByItsLabelsAndASoldOutOneEndsTheOrder) {
    const core::OrderItem item = Socks(4, "ブルー", "Mサイズ");
    Table_.AddItem(item);
    EXPECT_EQ(RunScheduler(), kCommitted) << Reason();
    const auto made = AddsMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].TextOf("variant_id"), "sim-sk-blue-M");

    // Blue in L is sold out on the page: nothing is added.
    Table_.DeleteItem(0);
    Table_.AddItem(Socks(4, "ブルー", "Lサイズ"));
    EXPECT_EQ(RunScheduler(), kFailed);
    EXPECT_EQ(Adds().size(), 1u) << "an add of a sold-out variant";
    ASSERT_TRUE(RunReceipt_);
    EXPECT_NE(RunReceipt_->reason.find("sold out"), std::string::npos) << RunReceipt_->reason;
}

TEST_F(AppOrderE2e, BeforeItsSaleThePageIsLoadedAgainAtTheSecondAndTheAddFollows) {
    // The marketplace's clock stands five seconds before a whole minute, the sale's start: the order
    // second, by this PC's clock, is the moment the sale starts.
    const std::int64_t now = core::SystemClock().Now();
    const std::int64_t start = (now + 8 + 59) / 60 * 60;
    Sim_.SetClockOffset(static_cast<double>(start - (now + 5)));
    std::tm local{};
    const std::time_t startTime = start;
    localtime_r(&startTime, &local);
    char sale[16];
    std::strftime(sale, sizeof sale, "%Y%m%d%H%M", &local);
    core::OrderItem item = AppOrder(std::string("/sim-shop/app-presale/?sale=") + sale, "10000103", 5);
    Table_.AddItem(item);

    EXPECT_EQ(RunScheduler(), kCommitted) << Reason();

    const auto adds = Adds();
    ASSERT_EQ(adds.size(), 1u) << "an add before the sale's start, or none";
    ExpectNoAddBefore(item.OrderTime);
    EXPECT_GE(Sim_.Requests("app-item").size(), 2u) << "the item page was not loaded again at the second";
    EXPECT_EQ(Sim_.Commits().size(), 1u);
}

// Scenarios of the marketplace; each row ends in the result, adds and commits given.
struct AppCase {
    const char* name;
    const char* scenarios;
    int wantResult;
    std::size_t wantAdds;
    std::size_t wantCommits;
    std::function<void(const core::Receipt&)> check;
};

class AppScenarios : public AppOrderE2e, public ::testing::WithParamInterface<AppCase> {};

TEST_P(AppScenarios, EndAsExpectedWithoutAnEarlyAddAndWithOneFinalPressAtMost) {
    const AppCase& c = GetParam();
    ASSERT_EQ(Sim_.SetScenarios(c.scenarios), "");
    const core::OrderItem item = Mug(4);
    Table_.AddItem(item);

    EXPECT_EQ(RunScheduler(), c.wantResult) << Reason();

    EXPECT_EQ(Adds().size(), c.wantAdds);
    ExpectNoAddBefore(item.OrderTime);
    EXPECT_LE(Sim_.Requests("order-confirm").size(), 1u) << "the final button pressed twice";
    EXPECT_EQ(Sim_.Commits().size(), c.wantCommits);
    ASSERT_TRUE(RunReceipt_);
    if (c.wantResult != kCommitted) {
        EXPECT_TRUE(RunReceipt_->savedPage) << "no page saved";
    }
    if (c.check) c.check(*RunReceipt_);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AppScenarios,
    ::testing::Values(
        // The busy answer once: the add again about a second later.
        AppCase{"RefusalAtTheAddIsTriedAgain", "error-cart-add:1", kCommitted, 2, 1,
                [](const core::Receipt& r) { EXPECT_EQ(r.retryReasons.size(), 1u); }},
        AppCase{"SoldOutAtTheSecondFails", "sold-out", kFailed, 1, 0,
                [](const core::Receipt& r) {
                    EXPECT_NE(r.reason.find("sold out"), std::string::npos) << r.reason;
                }},
        // The remembered member's password page once between 購入手続き and the confirmation.
        AppCase{"PasswordPageInTheMiddleIsAnswered", "reauth-confirm", kCommitted, 1, 1, nullptr},
        // Every control ignores events that scripts make: only trusted input gets through.
        AppCase{"ControlsTakingTrustedInputOnly", "cart-trusted-only", kCommitted, 1, 1, nullptr},
        AppCase{"FinalButtonOfAnotherKnownLabel", "final-label=ご注文を確定する", kCommitted, 1, 1, nullptr},
        AppCase{"CompletionKiboroDoesNotKnowIsUnconfirmed", "complete-unknown", kUnconfirmed, 1, 1,
                [](const core::Receipt& r) {
                    EXPECT_EQ(r.result, core::ReceiptResult::Unconfirmed);
                    EXPECT_TRUE(r.finalPressedMs);
                }},
        AppCase{"NoAnswerToTheFinalPressIsUnconfirmed", "noanswer-order-confirm", kUnconfirmed, 1, 1,
                nullptr},
        // Without a person at the screen, a page kiboro does not know ends the order.
        AppCase{"NoFinalButtonFailsWithThePageSaved", "no-final-button", kFailed, 1, 0,
                [](const core::Receipt& r) {
                    EXPECT_FALSE(r.finalPressedMs);
                    EXPECT_FALSE(r.personTookOver);
                }}),
    [](const ::testing::TestParamInfo<AppCase>& info) { return std::string(info.param.name); });

TEST_F(AppOrderE2e, APageItDoesNotKnowIsLeftToThePersonOnScreen) {
    ASSERT_EQ(Sim_.SetScenarios("no-final-button"), "");
    Settings_.ShowOrderWindow = 0;
    PersonAtScreen_ = true;
    Table_.AddItem(Mug(4));
    bool shownToPerson = false;
    onDialog = [&shownToPerson](CAutoOrderDialog* dialog) {
        // The person sees the window on screen, and closes it.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [dialog, &shownToPerson] {
            if (!dialog->isVisible() || dialog->testAttribute(Qt::WA_DontShowOnScreen)) return;
            shownToPerson = true;
            dialog->close();
        });
        poll->start(50);
    };

    // What the person did there is not known: no failure, and no success.
    EXPECT_EQ(RunScheduler(), kUnconfirmed);

    EXPECT_TRUE(shownToPerson);
    EXPECT_TRUE(Sim_.Commits().empty());
    ASSERT_TRUE(RunReceipt_);
    EXPECT_TRUE(RunReceipt_->personTookOver);
    EXPECT_EQ(RunReceipt_->reason, std::string(CAutoOrderDialog::kAfterPersonReason));
}

}  // namespace
}  // namespace kiboro::test
