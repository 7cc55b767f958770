// Orders end to end, in this process: the scheduler's Qt driver opens the real order window over
// QtWebEngine against the marketplace simulator; the simulator's request log and the stored
// settings file say what happened. Orders fall due a few seconds ahead.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

#include "OrderE2eFixture.h"
#include "order/OrderLog.h"

namespace kiboro::test {

using core::OrderItem;
using core::Receipt;

namespace {

TEST_F(OrderE2e, OrdinaryOrderWithOptionsAndQuantityIsCommittedOnceAtItsSecond) {
    OrderItem item = Order("item", "/sim-shop/option-item/", "10000001", 3, 3);
    item.OptionCount = 2;
    item.Options[0] = core::ItemOption{"select", "size", "L", {}, {}};
    item.Options[1] = core::ItemOption{"radio", "color", Sjis("青"), {}, {}};
    Table_.AddItem(item);
    Settings_.AutoOrderSelectPaymentNo = 2;
    Settings_.AutoOrderSelectDeliveryNo = 3;

    EXPECT_EQ(RunScheduler(), 0);

    const auto forms = BasketForms();
    ASSERT_EQ(forms.size(), 1u);
    const marketsim::JsonValue* form = forms[0].Find("form");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TextOf("item_id"), "10000001");
    EXPECT_EQ(form->TextOf("units"), "3");
    EXPECT_EQ(form->TextOf("size"), "L");
    EXPECT_EQ(form->TextOf("color"), "青");
    ExpectNoEarlySubmission(item.OrderTime);
    ExpectWarmConnection(item.OrderTime);

    const auto commits = Sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].TextOf("store"), "market");
    EXPECT_EQ(commits[0].TextOf("units"), "3");
    EXPECT_EQ(commits[0].IntOf("payment"), 2);
    EXPECT_EQ(commits[0].IntOf("delivery"), 3);
    const marketsim::JsonValue* checked = commits[0].Find("checked");
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->items.empty()) << "mail check boxes left checked";

    // The outcome is in the stored file.
    core::AppSettings stored;
    core::OrderTable storedTable;
    ASSERT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, core::OrderScheduler::ResultStatus(core::OrderOutcome::Committed));
    // The order log holds the pages, and never the password.
    const core::FileContents log = core::ReadFileIfExists(order::OrderLogPath(SettingsPath_));
    EXPECT_NE(log.bytes.find("page=6"), std::string::npos);
    EXPECT_EQ(log.bytes.find("test-pass"), std::string::npos);
}

TEST_F(OrderE2e, QuickOrderSkipsDeliveryAndPayment) {
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3, 2);
    Table_.AddItem(item);
    Settings_.UseQuickOrder = 1;
    EXPECT_EQ(RunScheduler(), 0);
    const auto commits = Sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(commits[0].Find("quick") && commits[0].Find("quick")->boolean);
    EXPECT_EQ(commits[0].TextOf("units"), "2");
    EXPECT_TRUE(Sim_.Requests("delivery").empty());
    ExpectNoEarlySubmission(item.OrderTime);
}

TEST_F(OrderE2e, BookOrderRunsThroughTheBookStore) {
    const OrderItem item = Order("books", "/rb/item/11111111/", "11111111", 3, 2);
    Table_.AddItem(item);
    EXPECT_EQ(RunScheduler(), 0);
    const auto commits = Sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].TextOf("store"), "books");
    EXPECT_EQ(commits[0].TextOf("units"), "2");
    ExpectNoEarlySubmission(item.OrderTime);
    ExpectWarmConnection(item.OrderTime);
}

TEST_F(OrderE2e, MissingAccountWritesTheStatusAndStartsNoBrowser) {
    Settings_.UserID.clear();
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
    EXPECT_EQ(RunScheduler(50'000, true), kNoResult);
    EXPECT_EQ(WindowsOpened_, 0);
    EXPECT_TRUE(Sim_.Requests().empty());
    core::AppSettings stored;
    core::OrderTable storedTable;
    ASSERT_FALSE(core::LoadSettings(SettingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, std::string(core::kStatusNoAccount));
    const std::vector<Receipt> receipts = SavedReceipts();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].reason, "no account");
    EXPECT_EQ(receipts[0].id, "10000002");
    EXPECT_EQ(receipts[0].result, core::ReceiptResult::Failure);
}

// ---- receipts and the clock ---------------------------------------------------------------------

TEST_F(OrderE2e, SuccessfulOrderLeavesAReceiptOfItsSecond) {
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3, 2);
    Table_.AddItem(item);
    Settings_.UseQuickOrder = 1;
    EXPECT_EQ(RunScheduler(), 0);

    const std::vector<Receipt> receipts = SavedReceipts();
    ASSERT_EQ(receipts.size(), 1u);
    const Receipt& r = receipts[0];
    EXPECT_EQ(r.result, core::ReceiptResult::Success);
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.id, "10000002");
    EXPECT_EQ(r.url, item.URL);
    EXPECT_EQ(r.orderTime, item.OrderTime);
    ASSERT_TRUE(r.clock);
    EXPECT_EQ(r.clock->server, Endpoints_.TimeServer);
    EXPECT_LT(std::abs(r.clock->offset), 0.05);
    EXPECT_FALSE(r.corrected);
    ASSERT_TRUE(r.waitReturnedMs && r.submittedMs);
    EXPECT_GE(*r.waitReturnedMs, 0.0);
    EXPECT_GE(*r.submittedMs, *r.waitReturnedMs);
    // Arrival at the simulator is after the submission, by the same clock.
    ASSERT_EQ(BasketForms().size(), 1u);
    EXPECT_LE(*r.submittedMs,
              static_cast<double>(BasketForms()[0].IntOf("t_us") - item.OrderTime * 1'000'000) / 1000);
    std::vector<int> states;
    for (const core::ReceiptPage& page : r.pages) states.push_back(page.state);
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 5, 6})) << "item, basket, login, confirmation, completion";
    for (std::size_t i = 1; i < r.pages.size(); ++i) EXPECT_GE(r.pages[i].ms, r.pages[i - 1].ms);
    EXPECT_LT(r.pages[0].ms, 0.0) << "the item page loads before the second";
    EXPECT_FALSE(r.savedPage);
    ASSERT_TRUE(RunReceipt_);
    EXPECT_EQ(core::ReceiptJson(*RunReceipt_), core::ReceiptJson(r));
}

TEST_F(OrderE2e, FailureAtTheTimeLimitSavesTheLastPageWithoutThePassword) {
    // The login page comes with the password in its markup; the page after it never answers.
    ASSERT_EQ(Sim_.SetScenarios("remember-login,noanswer-delivery"), "");
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 2));
    EXPECT_EQ(RunScheduler(6'000), 1);

    const std::vector<Receipt> receipts = SavedReceipts();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].result, core::ReceiptResult::Failure);
    EXPECT_EQ(receipts[0].reason, "time limit");
    EXPECT_TRUE(receipts[0].submittedMs);
    ASSERT_TRUE(receipts[0].savedPage);
    const core::FileContents page = core::ReadFileIfExists(*receipts[0].savedPage);
    ASSERT_TRUE(page.exists);
    EXPECT_NE(page.bytes.find("name=\"p\""), std::string::npos) << "the login page, as it stood";
    EXPECT_EQ(page.bytes.find("test-pass"), std::string::npos) << "the password is in the saved page";
    EXPECT_EQ(std::filesystem::status(*receipts[0].savedPage).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// An account whose password holds what HTML escapes ("&", "<", ">", '"') and a Japanese character.
class OrderE2eWithAPasswordToEscape : public OrderE2e {
  protected:
    static constexpr const char* kPassword = "p&ss<w>\"表";

    static MarketSim::Config Account() {
        MarketSim::Config config;
        config.password = kPassword;
        return config;
    }
    OrderE2eWithAPasswordToEscape() : OrderE2e(Account()) {}
    void SetUp() override {
        OrderE2e::SetUp();
        Settings_.Password = Sjis(kPassword);
    }
};

TEST_F(OrderE2eWithAPasswordToEscape, APageThatCopiesThePasswordIntoItsMarkupLeavesItNowhere) {
    // The login page shows the password as text and in a link's address; the page after it never
    // answers, so the login page, as it stood, is saved.
    ASSERT_EQ(Sim_.SetScenarios("show-password,noanswer-delivery"), "");
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 2));
    EXPECT_EQ(RunScheduler(6'000), 1);
    ASSERT_FALSE(Sim_.Requests("delivery").empty()) << "the login was refused";

    const std::vector<Receipt> receipts = SavedReceipts();
    ASSERT_EQ(receipts.size(), 1u);
    ASSERT_TRUE(receipts[0].savedPage);
    const core::FileContents page = core::ReadFileIfExists(*receipts[0].savedPage);
    const core::FileContents log = core::ReadFileIfExists(order::OrderLogPath(SettingsPath_));
    ASSERT_TRUE(page.exists && log.exists);
    EXPECT_NE(page.bytes.find("<p class=\"remembered\">********"), std::string::npos) << page.bytes;
    EXPECT_NE(page.bytes.find("/login?p=********\""), std::string::npos) << page.bytes;
    // As written, as the document's serialisation escapes it, and percent-encoded.
    for (const std::string& form : {std::string(kPassword), Sjis(kPassword), std::string("p&amp;ss&lt;w&gt;"),
                                    std::string("p%26ss%3Cw%3E%22%E8%A1%A8")}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(page.bytes.find(form), std::string::npos) << "the password is in the saved page";
        EXPECT_EQ(log.bytes.find(form), std::string::npos) << "the password is in the order log";
    }
}

TEST_F(OrderE2e, StoppedRunLeavesAReceiptThatSaysSo) {
    Table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 4));
    // Stopped half a second into its window, seconds before its order second.
    onWindowOpened = [](order::QtOrderRunner& runner) {
        QTimer::singleShot(500, &runner, [&runner] { runner.CancelAll(); });
    };
    EXPECT_EQ(RunScheduler(), 1);
    const std::vector<Receipt> receipts = SavedReceipts();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].reason, "stopped");
    EXPECT_FALSE(receipts[0].waitReturnedMs);
    EXPECT_FALSE(receipts[0].submittedMs);
    EXPECT_TRUE(BasketForms().empty());
}

// The time server's clock runs 2.5 s ahead of this PC's: with the correction the form goes at the
// server's second, 2.5 s before the PC's, and never before the server's.
TEST_F(OrderE2e, ClockCorrectionOrdersAtTheTimeServersSecond) {
    Sim_.SetClockOffset(2.5);
    Settings_.ClockCorrection = 1;
    Settings_.UseQuickOrder = 1;
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 5);
    Table_.AddItem(item);
    EXPECT_EQ(RunScheduler(), 0);

    const auto forms = BasketForms();
    ASSERT_EQ(forms.size(), 1u);
    const std::int64_t serverSecondUs = item.OrderTime * 1'000'000 - 2'500'000;
    EXPECT_GE(forms[0].IntOf("t_us"), serverSecondUs) << "before the time server's second";
    EXPECT_LT(forms[0].IntOf("t_us"), serverSecondUs + 500'000) << "not at the time server's second";
    ASSERT_TRUE(RunReceipt_ && RunReceipt_->clock);
    EXPECT_TRUE(RunReceipt_->corrected);
    EXPECT_NEAR(RunReceipt_->clock->offset, 2.5, 0.01);
    ASSERT_TRUE(RunReceipt_->waitReturnedMs);
    EXPECT_GE(*RunReceipt_->waitReturnedMs, 0.0) << "by the clock the wait used";
}

// A time server that never answers: the order goes by the PC's clock, and the receipt says so.
TEST_F(OrderE2e, ClockCorrectionWithoutAnAnswerWaitsByThePcClock) {
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Endpoints_.TimeServer = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Settings_.ClockCorrection = 1;
    Settings_.UseQuickOrder = 1;
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 5);
    Table_.AddItem(item);
    EXPECT_EQ(RunScheduler(), 0);
    close(silent);

    ExpectNoEarlySubmission(item.OrderTime);
    ASSERT_TRUE(RunReceipt_);
    EXPECT_FALSE(RunReceipt_->clock);
    EXPECT_FALSE(RunReceipt_->corrected);
}

// The time server's clock runs offset seconds ahead of this PC's (negative: behind), and each page
// of the flow answers 2 s late, so that the four pages after the second before the commit take 8 s
// and the completion page 2 s more. With the correction the order falls due, opens its window and
// runs out its time limit by the server's clock as well as waiting for its second by it: it
// commits, submitted at the server's second. Each order lies secondsAhead ahead by the server's
// clock, where falling due by this PC's clock would leave the flow too little time after the
// second (or none: an order already past by this PC's clock).
struct CorrectedCase {
    const char* name;
    int offset;
    int secondsAhead;
};

class CorrectedOrders : public OrderE2e, public ::testing::WithParamInterface<CorrectedCase> {};

TEST_P(CorrectedOrders, CommitAtTheTimeServersSecond) {
    const CorrectedCase& c = GetParam();
    Sim_.SetClockOffset(c.offset);
    ASSERT_EQ(Sim_.SetScenarios("slow=2000"), "");
    Settings_.ClockCorrection = 1;
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", c.offset + c.secondsAhead);
    Table_.AddItem(item);
    const std::int64_t serverSecondUs = (item.OrderTime - c.offset) * 1'000'000;  // by this PC's clock
    std::int64_t openedUs = 0;
    onWindowOpened = [&openedUs](order::QtOrderRunner&) {
        openedUs = order::SystemPreciseClock().NowMicroseconds();
    };
    EXPECT_EQ(RunScheduler(), 0);

    EXPECT_GE(openedUs, serverSecondUs - 30'000'000) << "fell due before the server's due window";
    const auto forms = BasketForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_GE(forms[0].IntOf("t_us"), serverSecondUs) << "before the time server's second";
    ASSERT_EQ(Sim_.Commits().size(), 1u);
    EXPECT_GE(Sim_.Commits()[0].IntOf("t_us") - serverSecondUs, 8'000'000)
        << "committed under 8 s after the second";
    ASSERT_TRUE(RunReceipt_ && RunReceipt_->clock);
    EXPECT_TRUE(RunReceipt_->corrected);
    EXPECT_NEAR(RunReceipt_->clock->offset, c.offset, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CorrectedOrders,
    ::testing::Values(CorrectedCase{"PcAhead25s", -25, 20}, CorrectedCase{"PcAhead15s", -15, 44},
                      CorrectedCase{"PcOnTime", 0, 5}, CorrectedCase{"PcBehind5s", 5, 5}),
    [](const ::testing::TestParamInfo<CorrectedCase>& info) { return std::string(info.param.name); });

// Faults the simulator switches on; each row ends in the result and number of commits given.
struct FaultCase {
    const char* name;
    const char* scenarios;
    int timeLimitMs;
    int wantResult;
    std::size_t wantCommits;
    std::function<void(const MarketSim&)> check;
};

class Faults : public OrderE2e, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndAsExpectedAndCommitAtMostOnce) {
    const FaultCase& c = GetParam();
    ASSERT_EQ(Sim_.SetScenarios(c.scenarios), "");
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3);
    Table_.AddItem(item);
    EXPECT_EQ(RunScheduler(c.timeLimitMs), c.wantResult);
    EXPECT_EQ(Sim_.Commits().size(), c.wantCommits);
    ExpectNoEarlySubmission(item.OrderTime);
    if (c.check) c.check(Sim_);
}

std::size_t Count(const MarketSim& sim, const char* page) { return sim.Requests(page).size(); }

// No request carried the password anywhere but to the real login origin.
void NoPasswordLeft(const MarketSim& sim) {
    for (const auto& request : sim.Requests()) {
        const marketsim::JsonValue* form = request.Find("form");
        if (!form || !form->Find("p")) continue;
        EXPECT_EQ(request.TextOf("host"), sim.Host("login")) << "password sent to " << request.TextOf("host");
    }
    for (const auto& request : sim.Requests()) {
        EXPECT_FALSE(request.TextOf("method") == "POST" && request.TextOf("host") == sim.Host("fake-login"))
            << "a form was posted to the look-alike host";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Faults,
    ::testing::Values(FaultCase{"ErrorPageOnItemPageRestarts", "error-item:1", 50'000, 0, 1,
                                [](const MarketSim& sim) { EXPECT_GE(Count(sim, "item"), 2u); }},
                      FaultCase{"ErrorPageOnDeliveryGoesBackToLogin", "error-delivery:1", 50'000, 0, 1,
                                [](const MarketSim& sim) { EXPECT_GE(Count(sim, "login"), 2u); }},
                      FaultCase{"DeliveryWithoutRadiosGoesBack", "lack-delivery:1", 50'000, 0, 1,
                                [](const MarketSim& sim) { EXPECT_GE(Count(sim, "delivery"), 2u); }},
                      FaultCase{"RetryLimitEndsInFailure", "error-item", 50'000, 1, 0,
                                [](const MarketSim& sim) { EXPECT_EQ(Count(sim, "item"), 20u); }},
                      FaultCase{"TimeLimitEndsInFailure", "noanswer-delivery", 8'000, 1, 0, nullptr},
                      // The page's script holds the renderer for seconds when the basket's and the
                      // confirmation's buttons are clicked: each click is answered late, and is
                      // still the one click.
                      FaultCase{"BusyRendererAnswersClicksLateAndEachIsSentOnce", "busy-clicks", 50'000, 0, 1,
                                [](const MarketSim& sim) {
                                    EXPECT_EQ(Count(sim, "basket-order"), 1u);
                                    EXPECT_EQ(Count(sim, "commit"), 1u);
                                }},
                      FaultCase{"LookAlikeLoginPageGetsNoPassword", "fake-login", 50'000, 1, 0,
                                NoPasswordLeft},
                      FaultCase{"LoginFormPostingElsewhereGetsNoPassword", "login-elsewhere", 50'000, 1, 0,
                                NoPasswordLeft}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::test
