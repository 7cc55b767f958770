// Submission precision of the order second against the simulator over https: for each order, the
// arrival of the basket form at the server (the simulator's request log) minus the order second,
// in milliseconds, and the moment the wait returned. Rows, interleaved order by order in one run:
//   engine floor      a bare page that submits its form at the second from its own script, having
//                     warmed its connection the same way; nothing of kiboro around it
//   kiboro loopback   the order view (fill ahead, precise wait, warm connection) on loopback
//   kiboro network    the same against a simulator that models a network (latency, connect cost)
//   kiboro cold       the same network with the warm-up off: the form opens its own connection
// Targets: never early; loopback median within 1 ms of the floor; network median at most latency
// + loopback median + 3 ms, where a cold connection costs the connect cost more.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSimulator.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/QtOneShotTimer.h"
#include "browser/webengine/WebEnginePage.h"
#include "core/Endpoints.h"
#include "order/AutoOrderView.h"
#include "order/PreciseSecondWait.h"

namespace {

using namespace kiboro;
using namespace std::chrono_literals;

constexpr int kOrders = 20;
constexpr auto kLatency = 10ms;
constexpr auto kConnectCost = 60ms;

struct Sample {
    double arrivalMs = NAN;
    double waitReturnedMs = NAN;
};

double MsAfter(std::int64_t us, std::int64_t orderTime) {
    return static_cast<double>(us - orderTime * 1'000'000) / 1000.0;
}

// Lets the form's answer arrive, then reads its arrival from the log.
double ArrivalAfter(std::int64_t orderTime, const std::filesystem::path& log) {
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const std::int64_t arrival = bench::LastBasketFormArrival(log);
    return arrival < 0 ? NAN : MsAfter(arrival, orderTime);
}

// Notes when the wait it wraps returned.
class TimedWait final : public order::SecondWait {
  public:
    TimedWait(order::SecondWait& inner, const order::PreciseClock& clock) : Inner_(inner), Clock_(clock) {}
    bool WaitUntil(std::int64_t orderTime, const order::LeadAction& lead) override {
        const bool reached = Inner_.WaitUntil(orderTime, lead);
        returnedMs = MsAfter(Clock_.NowMicroseconds(), orderTime);
        return reached;
    }
    void Abort() override { Inner_.Abort(); }
    double returnedMs = NAN;

  private:
    order::SecondWait& Inner_;
    const order::PreciseClock& Clock_;
};

// Ends the event loop once the view has submitted the item form (state 2) or given up.
class StopAtBasket final : public order::OrderWindow {
  public:
    explicit StopAtBasket(QEventLoop& loop) : Loop_(loop) {}
    void PostOrderResult(core::OrderOutcome) override { Loop_.quit(); }
    void OnPageState(order::OrderPage page) override {
        if (page == order::OrderPage::Basket) Loop_.quit();
    }

  private:
    QEventLoop& Loop_;
};

// One order through the order view: a fresh page loads the item, the view fills the form and
// waits for the second two seconds ahead, which leaves time to load the page.
Sample RunKiboro(bench::BenchSimulator& sim, bool warm, const order::PreciseClock& clock,
                 const std::filesystem::path& folder) {
    order::PreciseSecondWait preciseWait(clock);
    TimedWait wait(preciseWait, clock);
    browser::WebEnginePageOptions options;
    options.userAgent = browser::kOrderViewUserAgent;
    browser::WebEnginePage page(options);
    QEventLoop loop;
    StopAtBasket window(loop);
    core::OrderHandOver handOver;
    handOver.Order.ID = "10000002";
    handOver.Order.OrderCnt = 1;
    handOver.Order.OrderTime = clock.NowMicroseconds() / 1'000'000 + 3;
    QtOneShotTimer restartTimer;
    CAutoOrderView view(handOver, page, wait, restartTimer,
                        OrderViewOptions{sim.SimEndpoints(), folder / "bench.log", &window, warm});
    view.StartFlow("http://" + sim.SimEndpoints().ItemHost + "/sim-shop/units-item/");
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    view.Stop();
    return Sample{ArrivalAfter(handOver.Order.OrderTime, sim.LogPath()), wait.returnedMs};
}

// The engine's own floor: a page of the item's origin whose script warms the connection to the
// basket two seconds ahead, sleeps until just before the second, spins to it and submits.
Sample RunFloor(bench::BenchSimulator& sim, const order::PreciseClock& clock) {
    QWebEngineProfile profile;  // off the record, as the order view's
    QWebEnginePage page(&profile);
    const std::int64_t orderTime = clock.NowMicroseconds() / 1'000'000 + 3;
    const QString basket = QString::fromStdString("https://" + sim.SimEndpoints().OrderStepHost);
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><body>"
            "<form method=post action='%1/rms/mall/basket/vc'>"
            "<input type=hidden name=item_id value=10000002><input name=units value=1></form>"
            "<script>"
            "var second = %2 * 1000;"
            "function now() { return performance.timeOrigin + performance.now(); }"
            "setTimeout(function () {"
            " fetch('%1/', {method: 'HEAD', mode: 'no-cors', credentials: 'include'}).catch(function () {});"
            "}, Math.max(0, second - 2000 - now()));"
            "setTimeout(function () {"
            " while (now() < second) {}"
            " document.title = String(now() - second);"
            " document.forms[0].submit();"
            "}, Math.max(0, second - 3 - now()));"
            "</script></body></html>")
            .arg(basket, QString::number(orderTime));
    QEventLoop loop;
    double spunMs = NAN;  // the script's own reading when it submitted: the first title it sets
    QObject::connect(&page, &QWebEnginePage::titleChanged, &loop, [&](const QString& title) {
        bool number = false;
        const double value = title.toDouble(&number);
        if (number && std::isnan(spunMs)) spunMs = value;
    });
    int loads = 0;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&] {
        if (++loads == 2) loop.quit();  // the second load is the basket's answer
    });
    page.setHtml(html, QUrl(QString::fromStdString("http://" + sim.SimEndpoints().ItemHost + "/floor/")));
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    return Sample{ArrivalAfter(orderTime, sim.LogPath()), spunMs};
}

void Report(const char* name, const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> ms;
    for (const Sample& s : samples) ms.push_back(s.*field);
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(q * ms.size())) - 1)];
    };
    const long early = std::count_if(ms.begin(), ms.end(), [](double v) { return v < 0; });
    std::printf("%-34s %8.2f %8.2f %8.2f %8.2f %6ld\n", name, ms.front(), at(0.5), at(0.99), ms.back(),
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
    std::filesystem::create_directories(folder / "loopback");
    std::filesystem::create_directories(folder / "network");
    bench::BenchSimulator loopback(folder / "loopback");
    bench::BenchSimulator network(folder / "network", kLatency, kConnectCost);
    for (bench::BenchSimulator* sim : {&loopback, &network}) {
        if (const std::string error = sim->Start(); !error.empty()) {
            std::fprintf(stderr, "marketsim: %s\n", error.c_str());
            return 1;
        }
    }

    const order::SystemPreciseClock clock;
    std::vector<Sample> floor, kiboro, warm, cold;
    for (int i = 0; i < kOrders; ++i) {
        floor.push_back(RunFloor(loopback, clock));
        kiboro.push_back(RunKiboro(loopback, true, clock, folder));
        warm.push_back(RunKiboro(network, true, clock, folder));
        cold.push_back(RunKiboro(network, false, clock, folder));
    }
    loopback.Server().Stop();
    network.Server().Stop();
    std::filesystem::remove_all(folder);

    std::printf("network model: latency %lld ms, connect cost %lld ms\n",
                static_cast<long long>(kLatency.count()), static_cast<long long>(kConnectCost.count()));
    for (const auto& [title, field] :
         {std::pair{"basket form arrival at the server", &Sample::arrivalMs},
          std::pair{"return of the wait (submission starts)", &Sample::waitReturnedMs}}) {
        std::printf("%s minus the order second, ms, %d orders each\n", title, kOrders);
        std::printf("%-34s %8s %8s %8s %8s %6s\n", "", "min", "median", "p99", "max", "early");
        Report("engine floor (bare page, loopback)", floor, field);
        Report("kiboro, loopback", kiboro, field);
        Report("kiboro, network, warm connection", warm, field);
        Report("kiboro, network, cold connection", cold, field);
    }
    return 0;
}
