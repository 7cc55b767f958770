// Settings stores and the window thread, which also submits each order at its second. The settings
// file holds 100 orders; KIBORO_BENCH_DIR picks its file system (the flush to disk is most of a
// store's cost).
// 1. A drag of the main window, 120 move events: what each event costs the thread now and whether
//    anything is stored before the drag rests, beside what each event cost before (one
//    SettingsAndLayout store per event, measured as that store).
// 2. A full store asked for 2 ms before an order's second, inside the wait for it: the basket
//    form's arrival at the server minus the order second, with no store, with the store run at once
//    (as before), and with the store held by the order window until the form's answer has loaded.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "BenchSimulator.h"
#include "SimJson.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/QtOneShotTimer.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/SettingsStoreQueue.h"
#include "desktop/KiboroDlg.h"
#include "order/AutoOrderDialog.h"

namespace {

using namespace kiboro;
using kiboro::core::StoreMode;

constexpr int kMoves = 120;
constexpr int kOrdersPerVariant = 8;

double Milliseconds(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

std::int64_t NowUs() { return order::SystemPreciseClock().NowMicroseconds(); }

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stats {
    double median = NAN;
    double max = NAN;
};

Stats Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// A settings file with the account, the terms accepted and 100 orders of four options, due later.
void WriteBenchSettings(const std::filesystem::path& file, core::AppSettings& settings,
                        core::OrderTable& table) {
    settings.Agree = 1;
    settings.UserID = "test-user";
    settings.Password = "test-pass";
    const std::int64_t later = core::SystemClock().Now() + 7200;
    for (int i = 0; i < core::OrderTable::kCapacity; ++i) {
        core::OrderItem item;
        item.ID = "shop" + std::to_string(i) + ":" + std::to_string(10000000 + i);
        item.URL =
            "http://item.localhost/shop" + std::to_string(i) + "/" + std::to_string(10000000 + i) + "/";
        item.Name = "bench item " + std::to_string(i);
        item.OrderCnt = 1;
        item.OrderTime = later + 60 * i;
        for (int k = 0; k < 4; ++k)
            item.Options[static_cast<std::size_t>(k)] = {
                "select", "option" + std::to_string(k), "value" + std::to_string(k), {}, {}};
        item.OptionCount = 4;
        table.AddItem(item);
    }
    kiboro::bench::Require(
        core::StoreSettings(file, StoreMode::FullRewrite, settings, table, core::FixedLayout(settings)));
}

std::string StoredLeft(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return core::IniDocument::Parse(std::string(std::istreambuf_iterator<char>(in), {}))
        .GetString("Setting", "LEFT");
}

void BenchDrag(const std::filesystem::path& folder, const core::Endpoints& endpoints) {
    const std::filesystem::path file = folder / "drag.dat";
    core::AppSettings settings;
    core::OrderTable table;
    WriteBenchSettings(file, settings, table);

    core::SystemClock clock;
    DesktopContext context;
    context.SettingsPath = file;
    context.endpoints = endpoints;
    context.orderWindow.endpoints = endpoints;
    context.clock = &clock;
    CkiboroDlg window(context);
    window.Start();
    Spin(500);  // the start's own store has run
    const std::string leftBefore = StoredLeft(file);

    std::vector<double> perMove;
    QElapsedTimer elapsed;
    for (int i = 1; i <= kMoves; ++i) {
        const QPoint to(40 + 2 * i, 30 + i);
        elapsed.start();
        window.windowHandle()->setPosition(to);
        while (window.geometry().topLeft() != to) QCoreApplication::processEvents();
        perMove.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
    }
    const bool storedDuringDrag = StoredLeft(file) != leftBefore;
    Spin(500);
    const bool storedAfterRest = StoredLeft(file) == std::to_string(window.geometry().left());

    // What every move event cost before: a SettingsAndLayout store of the same file.
    std::vector<double> perStore;
    for (int i = 0; i < 20; ++i) {
        elapsed.start();
        kiboro::bench::Require(core::StoreSettings(file, StoreMode::SettingsAndLayout, settings, table,
                                                   core::FixedLayout(settings)));
        perStore.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
    }
    const Stats now = Summarize(perMove);
    const Stats before = Summarize(perStore);
    std::printf("drag of the main window, %d move events, 100-order settings file\n", kMoves);
    std::printf(
        "  now:    per event median %.3f ms, max %.3f ms; stored during the drag: %s; after it rested: %s\n",
        now.median, now.max, storedDuringDrag ? "yes" : "no", storedAfterRest ? "yes" : "no");
    std::printf(
        "  before: per event (one store each) median %.3f ms, max %.3f ms; %d stores, %.1f ms in all\n",
        before.median, before.max, kMoves, before.median * kMoves);
}

enum class Variant { NoStore, StoreAtOnce, StoreHeld };

// Holds the queue's stores while an order waits for its second, as the main window does.
class HoldStores final : public order::OrderSecondListener {
  public:
    explicit HoldStores(core::SettingsStoreQueue& queue) : Queue_(queue) {}
    void OrderSecondAhead() override { Queue_.Hold(); }
    void OrderSecondPassed() override { Queue_.Release(); }

  private:
    core::SettingsStoreQueue& Queue_;
};

// Ends the run once the flow has left the basket page: the form has been sent, the held store made.
class EndAfterBasket final : public order::OrderRunEvents {
  public:
    CAutoOrderDialog* dialog = nullptr;
    void PageStateReached(order::OrderPage page) override {
        if (page >= order::OrderPage::Login && dialog) dialog->Cancel();
    }
};

struct OrderSample {
    double arrivalMs = NAN;  // basket form at the server minus the order second
    double storedMs = NAN;   // end of the store minus the order second
};

OrderSample RunOrder(Variant variant, const core::Endpoints& endpoints, const std::filesystem::path& folder,
                     const std::filesystem::path& requestLog) {
    const std::filesystem::path file = folder / "order.dat";
    core::AppSettings settings;
    core::OrderTable table;
    WriteBenchSettings(file, settings, table);
    OrderSample sample;
    std::int64_t orderTime = 0;
    const auto store = [&] {
        kiboro::bench::Require(
            core::StoreSettings(file, StoreMode::FullRewrite, settings, table, core::FixedLayout(settings)));
        sample.storedMs = Milliseconds(NowUs() - orderTime * 1'000'000);
    };
    QtOneShotTimer quietTimer;
    core::SettingsStoreQueue queue([&](StoreMode) { store(); }, quietTimer, std::chrono::milliseconds(300));
    HoldStores hold(queue);

    OrderWindowContext context;
    context.endpoints = endpoints;
    context.logPath = folder / "order.log";
    context.secondListener = &hold;
    EndAfterBasket ending;
    context.events = &ending;
    // Two seconds ahead leaves time to load the page and fill the form before the second.
    orderTime = NowUs() / 1'000'000 + 2;
    core::OrderHandOver handOver;
    handOver.Order.ID = "10000002";
    handOver.Order.URL = "http://" + endpoints.ItemHost + "/sim-shop/units-item/";
    handOver.Order.OrderCnt = 1;
    handOver.Order.OrderTime = orderTime;
    handOver.Settings.UserID = "test-user";
    handOver.Settings.Password = "test-pass";
    handOver.Settings.UseQuickOrder = 0;
    CAutoOrderDialog dialog(context, handOver);
    ending.dialog = &dialog;

    QTimer storeTimer;
    storeTimer.setTimerType(Qt::PreciseTimer);
    storeTimer.setSingleShot(true);
    QObject::connect(&storeTimer, &QTimer::timeout, [&] {
        if (variant == Variant::StoreAtOnce) store();
        if (variant == Variant::StoreHeld) queue.StoreNow(StoreMode::FullRewrite);
    });
    QObject::connect(&dialog, &CAutoOrderDialog::Started, [&] {
        storeTimer.start(
            static_cast<int>(std::max<std::int64_t>(0, (orderTime * 1'000'000 - NowUs()) / 1000 - 2)));
    });
    dialog.DoModal();
    const std::int64_t arrival = bench::LastBasketFormArrival(requestLog);
    if (arrival >= 0) sample.arrivalMs = Milliseconds(arrival - orderTime * 1'000'000);
    return sample;
}

void BenchOrderSecond(const std::filesystem::path& folder, const core::Endpoints& endpoints,
                      const std::filesystem::path& requestLog) {
    const struct {
        Variant variant;
        const char* name;
    } variants[] = {{Variant::NoStore, "no store"},
                    {Variant::StoreAtOnce, "store at once (before)"},
                    {Variant::StoreHeld, "store held (now)"}};
    std::vector<std::vector<OrderSample>> samples(std::size(variants));
    for (int i = 0; i < kOrdersPerVariant; ++i)
        for (std::size_t v = 0; v < std::size(variants); ++v)
            samples[v].push_back(RunOrder(variants[v].variant, endpoints, folder, requestLog));

    std::printf("a full store asked for 2 ms before the order second, %d orders each, ms after the second\n",
                kOrdersPerVariant);
    std::printf("%-24s %16s %12s %18s\n", "", "arrival median", "arrival max", "store ended median");
    for (std::size_t v = 0; v < std::size(variants); ++v) {
        std::vector<double> arrivals;
        std::vector<double> stored;
        for (const OrderSample& s : samples[v]) {
            if (!std::isnan(s.arrivalMs)) arrivals.push_back(s.arrivalMs);
            if (!std::isnan(s.storedMs)) stored.push_back(s.storedMs);
        }
        if (arrivals.empty()) {
            std::printf("%-24s no basket form arrived\n", variants[v].name);
            continue;
        }
        const Stats arrival = Summarize(arrivals);
        std::printf("%-24s %16.2f %12.2f %18.2f\n", variants[v].name, arrival.median, arrival.max,
                    stored.empty() ? NAN : Summarize(stored).median);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    browser::PrepareWebEngine(true);
    QApplication app(argc, argv);

    const char* base = std::getenv("KIBORO_BENCH_DIR");
    const std::filesystem::path folder =
        (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
        ("kiboro-layout-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    bench::BenchSimulator sim(folder);
    if (const std::string error = sim.Start(); !error.empty()) {
        std::fprintf(stderr, "marketsim: %s\n", error.c_str());
        return 1;
    }

    BenchDrag(folder, sim.SimEndpoints());
    BenchOrderSecond(folder, sim.SimEndpoints(), sim.LogPath());
    sim.Server().Stop();
    std::filesystem::remove_all(folder);
    return 0;
}
