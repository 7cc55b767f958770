// Submission precision of the order second: 20 orders against the simulator, each filled ahead of
// time and submitted when its second begins; for each, the arrival of the basket form at the
// server (the simulator's request log) minus the order second, in milliseconds. The order view's
// precise timer wait runs beside a plain 10 ms poll wait, alternating, in the same run.
// Target for the precise wait: never early, median <= 2 ms, max <= 10 ms.
// Beside the arrival, the moment each wait returned (the submission starts then) minus the order
// second: the difference between the two is the engine's own way from form.submit() to the
// request on the wire, the same for both waits.
#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSimulator.h"
#include "SimJson.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/QtOneShotTimer.h"
#include "browser/webengine/WebEnginePage.h"
#include "core/Endpoints.h"
#include "order/AutoOrderView.h"
#include "order/PreciseSecondWait.h"

namespace {

using namespace kiboro;

constexpr int kOrders = 20;

// The wait as first written: poll every 10 ms, handling pending events in between.
class PollSecondWait final : public order::SecondWait {
  public:
    explicit PollSecondWait(const order::PreciseClock& clock) : clock_(clock) {}
    bool WaitUntil(std::int64_t orderTime, const order::LeadAction& lead) override {
        if (lead.run) lead.run();
        while (clock_.NowMicroseconds() / 1'000'000 < orderTime) {
            if (aborted_) return false;
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        return !aborted_;
    }
    void Abort() override { aborted_ = true; }

  private:
    const order::PreciseClock& clock_;
    bool aborted_ = false;
};

// Notes when the wait it wraps returned.
class TimedWait final : public order::SecondWait {
  public:
    TimedWait(order::SecondWait& inner, const order::PreciseClock& clock) : inner_(inner), clock_(clock) {}
    bool WaitUntil(std::int64_t orderTime, const order::LeadAction& lead) override {
        const bool reached = inner_.WaitUntil(orderTime, lead);
        returnedMs = static_cast<double>(clock_.NowMicroseconds() - orderTime * 1'000'000) / 1000.0;
        return reached;
    }
    void Abort() override { inner_.Abort(); }
    double returnedMs = NAN;

  private:
    order::SecondWait& inner_;
    const order::PreciseClock& clock_;
};

struct Sample {
    double arrivalMs = NAN;
    double waitReturnedMs = NAN;
};

// Ends the event loop once the view has submitted the item form (state 2) or given up.
class StopAtBasket final : public order::OrderWindow {
  public:
    explicit StopAtBasket(QEventLoop& loop) : loop_(loop) {}
    void PostOrderResult(order::OrderOutcome) override { loop_.quit(); }
    void OnPageState(order::OrderPage page) override {
        if (page == order::OrderPage::Basket) loop_.quit();
    }

  private:
    QEventLoop& loop_;
};

// One order: a fresh page loads the item, the view fills the form and waits with wait.
Sample RunOne(const Endpoints& endpoints, const std::string& itemUrl, order::SecondWait& innerWait,
              const order::PreciseClock& clock, const std::filesystem::path& folder,
              const std::filesystem::path& log) {
    TimedWait wait(innerWait, clock);
    browser::WebEnginePageOptions options;
    options.userAgent = browser::kOrderViewUserAgent;
    browser::WebEnginePage page(options);
    QEventLoop loop;
    StopAtBasket window(loop);
    order::OrderHandOver handOver;
    handOver.Order.ID = "10000002";
    handOver.Order.OrderCnt = 1;
    // Two seconds ahead leaves time to load the page before the second begins.
    handOver.Order.OrderTime = clock.NowMicroseconds() / 1'000'000 + 2;
    QtOneShotTimer restartTimer;
    CAutoOrderView view(handOver, page, wait, restartTimer, endpoints, folder / "bench.log");
    view.OrderWindow = &window;
    view.StartFlow(itemUrl);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    view.Stop();
    // The form is on its way once submitted; its arrival is in the log when the basket answers.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const std::int64_t arrival = bench::LastBasketFormArrival(log);
    Sample sample;
    sample.waitReturnedMs = wait.returnedMs;
    if (arrival >= 0)
        sample.arrivalMs = static_cast<double>(arrival - handOver.Order.OrderTime * 1'000'000) / 1000.0;
    return sample;
}

void Report(const char* name, const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> ms;
    for (const Sample& s : samples) ms.push_back(s.*field);
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(q * ms.size())) - 1)];
    };
    const long early = std::count_if(ms.begin(), ms.end(), [](double v) { return v < 0; });
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f %6ld\n", name, ms.front(), at(0.5), at(0.99), ms.back(),
                early);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    browser::PrepareWebEngine(true);
    QApplication app(argc, argv);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kiboro-order-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    bench::BenchSimulator sim(folder);
    if (const std::string error = sim.Start(); !error.empty()) {
        std::fprintf(stderr, "marketsim: %s\n", error.c_str());
        return 1;
    }
    const Endpoints& endpoints = sim.SimEndpoints();
    const std::string itemUrl = "http://" + endpoints.ItemHost + "/sim-shop/units-item/";

    const order::SystemPreciseClock clock;
    std::vector<Sample> precise;
    std::vector<Sample> poll;
    for (int i = 0; i < kOrders; ++i) {
        order::PreciseSecondWait preciseWait(clock);
        precise.push_back(RunOne(endpoints, itemUrl, preciseWait, clock, folder, sim.LogPath()));
        PollSecondWait pollWait(clock);
        poll.push_back(RunOne(endpoints, itemUrl, pollWait, clock, folder, sim.LogPath()));
    }
    sim.Server().Stop();
    std::filesystem::remove_all(folder);

    for (const auto& [title, field] :
         {std::pair{"basket form arrival at the server", &Sample::arrivalMs},
          std::pair{"return of the wait (submission starts)", &Sample::waitReturnedMs}}) {
        std::printf("%s minus the order second, ms, %d orders each\n", title, kOrders);
        std::printf("%-22s %8s %8s %8s %8s %6s\n", "wait", "min", "median", "p99", "max", "early");
        Report("precise timer (kiboro)", precise, field);
        Report("plain 10 ms poll", poll, field);
    }
    return 0;
}
