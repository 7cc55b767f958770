// Orders end to end, in this process: the scheduler's Qt driver opens the real order window over
// QtWebEngine against the marketplace simulator; the simulator's request log and the stored
// settings file say what happened. Orders fall due a few seconds ahead.

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "OrderE2eSupport.h"
#include "order/OrderLog.h"
#include "order/QtScheduler.h"

namespace kiboro::test {
namespace {

// The scheduler's window for these tests: stores as the headless runner does and reports the end.
class TestHost final : public order::SchedulerHost {
  public:
    TestHost(const std::filesystem::path& path, AppSettings& settings, OrderTable& table)
        : path_(path), settings_(settings), table_(table) {}
    std::function<void(int slot, int result)> onFinished;
    std::function<void()> onStored;
    int stores = 0;

    void SetRowStatus(int) override {}
    void StoreFull() override {
        const FixedLayout layout(settings_);
        StoreSettings(path_, StoreMode::FullRewrite, settings_, table_, layout);
        ++stores;
        if (onStored) onStored();
    }
    bool MainWindowMinimized() const override { return false; }
    void SetToolWindowStyle(bool) override {}
    void SetCaption(const std::string&) override {}
    void OnOrderFinished(int slot, order::OrderOutcome result) override {
        if (onFinished) onFinished(slot, static_cast<int>(result));
    }

  private:
    std::filesystem::path path_;
    AppSettings& settings_;
    OrderTable& table_;
};

constexpr int kNoResult = -1;

class OrderE2e : public OrderE2eBase {
  protected:
    // Runs the scheduler until the first order has ended (or until the first store when
    // untilStored); returns the order's result.
    int RunScheduler(int timeLimitMs = 50'000, bool untilStored = false) {
        TestHost host(settingsPath_, settings_, table_);
        OrderWindowContext context;
        context.endpoints = endpoints_;
        context.logPath = order::OrderLogPath(settingsPath_);
        context.timeLimitMs = timeLimitMs;
        order::QtScheduler scheduler(table_, settings_, clock_, host, context);
        QObject::connect(&scheduler.Runner(), &order::QtOrderRunner::OrderWindowOpened,
                         [this] { ++windowsOpened_; });

        int result = kNoResult;
        QEventLoop loop;
        host.onFinished = [&](int, int r) {
            result = r;
            loop.quit();
        };
        if (untilStored) host.onStored = [&] { loop.quit(); };
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);  // a hung run fails, never blocks
        scheduler.Start();
        loop.exec();
        scheduler.Shutdown();
        return result;
    }

    // Every basket form arrived at or after the order second.
    void ExpectNoEarlySubmission(std::int64_t orderTime) const {
        for (const auto& request : BasketForms()) {
            EXPECT_GE(request.IntOf("t_us"), orderTime * 1'000'000) << "basket form before the order second";
        }
    }

    // Every basket form left on a connection that was opened before the order second, by the
    // harmless request that warmed it, so no connection set-up came after the second.
    void ExpectWarmConnection(std::int64_t orderTime) const {
        const auto requests = sim_.Requests();
        for (const auto& form : BasketForms()) {
            EXPECT_LT(form.IntOf("connection_t_us"), orderTime * 1'000'000)
                << "connection opened after the second";
            const bool warmedBy =
                std::any_of(requests.begin(), requests.end(), [&](const marketsim::JsonValue& r) {
                    return r.IntOf("connection") == form.IntOf("connection") &&
                           r.TextOf("method") == "HEAD" && r.TextOf("path") == "/" &&
                           r.IntOf("t_us") < orderTime * 1'000'000;
                });
            EXPECT_TRUE(warmedBy) << "no HEAD before the second on the form's connection";
        }
    }

    SystemClock clock_;
    int windowsOpened_ = 0;
};

TEST_F(OrderE2e, OrdinaryOrderWithOptionsAndQuantityIsCommittedOnceAtItsSecond) {
    OrderItem item = Order("item", "/sim-shop/option-item/", "10000001", 3, 3);
    item.OptionCount = 2;
    item.Options[0] = ItemOption{"select", "size", "L", {}, {}};
    item.Options[1] = ItemOption{"radio", "color", Sjis("青"), {}, {}};
    table_.AddItem(item);
    settings_.AutoOrderSelectPaymentNo = 2;
    settings_.AutoOrderSelectDeliveryNo = 3;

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

    const auto commits = sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].TextOf("store"), "market");
    EXPECT_EQ(commits[0].TextOf("units"), "3");
    EXPECT_EQ(commits[0].IntOf("payment"), 2);
    EXPECT_EQ(commits[0].IntOf("delivery"), 3);
    const marketsim::JsonValue* checked = commits[0].Find("checked");
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->items.empty()) << "mail check boxes left checked";

    // The outcome is in the stored file.
    AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(LoadSettings(settingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status,
              order::OrderScheduler::ResultStatus(order::OrderOutcome::Committed));
    // The order log holds the pages, and never the password.
    const FileContents log = ReadFileIfExists(order::OrderLogPath(settingsPath_));
    EXPECT_NE(log.bytes.find("page=6"), std::string::npos);
    EXPECT_EQ(log.bytes.find("test-pass"), std::string::npos);
}

TEST_F(OrderE2e, QuickOrderSkipsDeliveryAndPayment) {
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3, 2);
    table_.AddItem(item);
    settings_.UseQuickOrder = 1;
    EXPECT_EQ(RunScheduler(), 0);
    const auto commits = sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(commits[0].Find("quick") && commits[0].Find("quick")->boolean);
    EXPECT_EQ(commits[0].TextOf("units"), "2");
    EXPECT_TRUE(sim_.Requests("delivery").empty());
    ExpectNoEarlySubmission(item.OrderTime);
}

TEST_F(OrderE2e, BookOrderRunsThroughTheBookStore) {
    const OrderItem item = Order("books", "/rb/item/11111111/", "11111111", 3, 2);
    table_.AddItem(item);
    EXPECT_EQ(RunScheduler(), 0);
    const auto commits = sim_.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].TextOf("store"), "books");
    EXPECT_EQ(commits[0].TextOf("units"), "2");
    ExpectNoEarlySubmission(item.OrderTime);
    ExpectWarmConnection(item.OrderTime);
}

TEST_F(OrderE2e, MissingAccountWritesTheStatusAndStartsNoBrowser) {
    settings_.UserID.clear();
    table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3));
    EXPECT_EQ(RunScheduler(50'000, true), kNoResult);
    EXPECT_EQ(windowsOpened_, 0);
    EXPECT_TRUE(sim_.Requests().empty());
    AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(LoadSettings(settingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, std::string(order::kStatusNoAccount));
}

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
    ASSERT_EQ(sim_.SetScenarios(c.scenarios), "");
    const OrderItem item = Order("item", "/sim-shop/units-item/", "10000002", 3);
    table_.AddItem(item);
    EXPECT_EQ(RunScheduler(c.timeLimitMs), c.wantResult);
    EXPECT_EQ(sim_.Commits().size(), c.wantCommits);
    ExpectNoEarlySubmission(item.OrderTime);
    if (c.check) c.check(sim_);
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
                      FaultCase{"LookAlikeLoginPageGetsNoPassword", "fake-login", 50'000, 1, 0,
                                NoPasswordLeft},
                      FaultCase{"LoginFormPostingElsewhereGetsNoPassword", "login-elsewhere", 50'000, 1, 0,
                                NoPasswordLeft}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro::test
