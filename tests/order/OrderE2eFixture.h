#pragma once
// The end-to-end order tests' fixture: the scheduler's Qt driver runs the real order window over
// QtWebEngine against the marketplace simulator, with a host that stores as the headless runner does.

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "OrderE2eSupport.h"
#include "order/OrderLog.h"
#include "order/QtScheduler.h"

namespace kiboro::test {

// The scheduler's window for these tests: stores as the headless runner does and reports the end.
class TestHost final : public core::SchedulerHost {
  public:
    TestHost(const std::filesystem::path& path, core::AppSettings& settings, core::OrderTable& table)
        : Path_(path), Settings_(settings), Table_(table) {}
    std::function<void(int slot, int result)> onFinished;
    std::function<void()> onStored;
    int stores = 0;
    std::optional<core::Receipt> lastReceipt;

    void SetRowStatus(int) override {}
    void StoreFull() override {
        const core::FixedLayout layout(Settings_);
        EXPECT_FALSE(core::StoreSettings(Path_, core::StoreMode::FullRewrite, Settings_, Table_, layout));
        ++stores;
        if (onStored) onStored();
    }
    bool MainWindowMinimized() const override { return false; }
    void SetToolWindowStyle(bool) override {}
    void SetCaption(const std::string&) override {}
    void OnOrderFinished(int slot, const core::OrderRunResult& result) override {
        lastReceipt = result.RunReceipt;
        if (onFinished) onFinished(slot, static_cast<int>(result.OrderResult));
    }

  private:
    std::filesystem::path Path_;
    core::AppSettings& Settings_;
    core::OrderTable& Table_;
};

constexpr int kNoResult = -1;

class OrderE2e : public OrderE2eBase {
  protected:
    explicit OrderE2e(MarketSim::Config config = {}) : OrderE2eBase(std::move(config)) {}

    // Runs the scheduler until the first order has ended (or until the first store when
    // untilStored); returns the order's result.
    int RunScheduler(int timeLimitMs = 50'000, bool untilStored = false) {
        TestHost host(SettingsPath_, Settings_, Table_);
        OrderWindowContext context;
        context.endpoints = Endpoints_;
        context.logPath = order::OrderLogPath(SettingsPath_);
        context.timeLimitMs = timeLimitMs;
        context.receiptFolder = core::ReceiptFolder(SettingsPath_);
        context.signedInProfile = SignedInProfile_;
        context.personAtScreen = PersonAtScreen_;
        order::QtScheduler scheduler(Table_, Settings_, Clock_, host, context);
        QObject::connect(&scheduler.Runner(), &order::QtOrderRunner::OrderWindowOpened,
                         [&](CAutoOrderDialog* dialog) {
                             ++WindowsOpened_;
                             if (onWindowOpened) onWindowOpened(scheduler.Runner());
                             if (onDialog) onDialog(dialog);
                         });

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
        RunReceipt_ = host.lastReceipt;
        return result;
    }

    // The receipts saved so far, newest first.
    std::vector<core::Receipt> SavedReceipts() const {
        std::vector<core::Receipt> receipts;
        const auto files = core::ListReceiptFiles(core::ReceiptFolder(SettingsPath_));
        EXPECT_TRUE(files) << (files ? "" : files.error().reason);
        if (!files) return receipts;
        for (const auto& file : *files) {
            core::Result<core::Receipt> receipt = core::ReadReceipt(file);
            EXPECT_TRUE(receipt) << file;
            if (receipt) receipts.push_back(std::move(*receipt));
            EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        return receipts;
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
        const auto requests = Sim_.Requests();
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

    core::SystemClock Clock_;
    int WindowsOpened_ = 0;
    std::function<void(order::QtOrderRunner&)> onWindowOpened;
    std::function<void(CAutoOrderDialog*)> onDialog;  // as each order window opens
    // What the order windows are given: the signed-in profile, and whether a person is at the screen.
    std::function<QWebEngineProfile*()> SignedInProfile_;
    bool PersonAtScreen_ = false;
    std::optional<core::Receipt> RunReceipt_;  // the last run's, as the scheduler's host was given it
};

}  // namespace kiboro::test
