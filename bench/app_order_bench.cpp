// Orders on today's pages against the simulator over https, beside what the browser engine and the
// pages themselves cost, and the whole checkout of a classic order and of an app-page order. Each
// order is a real order window (CAutoOrderDialog) in a signed-in profile, with its order second a
// second or two ahead; the rows are interleaved order by order in one run, so that the load of the
// machine falls on each row alike. Times are milliseconds after the order second, the arrivals
// taken from the simulator's request log:
//   1a engine floor    a bare page of the item's origin in the same profile, its connection to the
//                      basket application warmed the same way, pressed (trusted input) at the second
//                      by the same precise wait; its click sends the add's request (refused: no such
//                      item). The request's arrival.
//   1b app, on sale    kiboro's add at the second: the add's arrival. Target: median within 2 ms of 1a.
//   2a page's own      the presale item page, whose sale starts at the second, navigated to at the
//                      second until its add control is drawn, through the seam kiboro waits with.
//   2b app, presale    kiboro's add on that page: the add's arrival. Target: median within 20 ms of 2a.
//   2c page's own      after 2a, the basket application's page opened from a page of the item's origin
//                      as kiboro opens it (Page::Navigate): from its request's arrival until its view
//                      is drawn (beside step 4a2).
//   2d page's own      the same page reached from the item page as the page itself goes there (a
//                      script's navigation, as a link a person follows), beside 2c.
//   3a-3d              the final press's arrival: the classic commit form and the basket
//                      application's order call, on loopback and with 10 ms latency each way.
//   4.. steps          within the orders of 1b, 3a, 3b and 3d, from one event to the next: a page being
//                      ready (the receipt's pages and steps) and what kiboro sent from it arriving, and
//                      back; each with latency beside the same on loopback.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "BenchPageLoad.h"
#include "BenchSimulator.h"
#include "SimAppPages.h"
#include "SimPages.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "browser/webengine/WebEnginePage.h"
#include "item/AppPageAnchors.h"
#include "order/AutoOrderDialog.h"
#include "order/PreciseSecondWait.h"
#include "order/SignedInCheck.h"
#include "text/Cp932.h"

namespace {

using namespace kiboro;
using namespace std::chrono_literals;

constexpr int kOrders = 20;
constexpr auto kLatency = 10ms;
// The least time from a run's start to its order second: an order window loads its item page (through
// the affiliate address) and, on an app page, readies its buy box meanwhile; a bare page needs less.
// A run not ready by its second is run once more with twice the lead.
constexpr std::int64_t kAppWindowLeadUs = 1'100'000;
constexpr std::int64_t kClassicWindowLeadUs = 900'000;
constexpr std::int64_t kPageLeadUs = 700'000;
constexpr int kPageLimitMs = 10'000;
// The simulator's account.
constexpr char kUser[] = "test-user";
constexpr char kPassword[] = "test-pass";

// The bare page's press target: a button whose click sends what the buy box's add sends, with an
// item the basket application refuses, and tells when the answer came.
constexpr char kFloorButton[] =
    "(function () {"
    " var button = document.createElement('button');"
    " button.type = 'button'; button.id = 'kiboro-floor'; button.textContent = 'add';"
    " button.addEventListener('click', function () {"
    "  fetch('%1', {method: 'POST', mode: 'cors', credentials: 'include',"
    "   headers: {'Content-Type': 'application/json'},"
    "   body: JSON.stringify({itemId: 0, variantId: '', quantity: 1, options: []})"
    "  }).then(function (answer) { return answer.json(); }).finally(function () {"
    "   var done = document.createElement('p'); done.id = 'kiboro-floor-answered';"
    "   done.textContent = 'answered'; document.body.append(done);"
    "  });"
    " });"
    " document.body.append(button);"
    "})();";

// What one run saw: its events in milliseconds after its order second, by name. A run that does not
// count says why.
struct RunTimes {
    std::map<std::string, double, std::less<>> at;
    std::string notCounted;
    bool late = false;  // not ready before its second
};

RunTimes Late() { return {{}, "not ready before the second", true}; }

double MsAfter(std::int64_t us, std::int64_t second) {
    return static_cast<double>(us - second * 1'000'000) / 1000.0;
}

// An order second at least leadUs ahead.
std::int64_t SecondAhead(const order::PreciseClock& clock, std::int64_t leadUs) {
    return (clock.NowMicroseconds() + leadUs) / 1'000'000 + 1;
}

// A simulator with the signed-in profile its app-page orders run in. The profile's cookies are the
// simulator's alone: cookies do not tell ports apart, so each simulator has a profile of its own.
struct Target {
    Target(const std::filesystem::path& folder, std::chrono::milliseconds latency)
        : settings(folder / "kiboro.dat"), sim(folder, latency) {}

    std::string ItemUrl(std::string_view path) const {
        return "http://" + sim.SimEndpoints().ItemHost + std::string(path);
    }
    OrderWindowContext Context() const {
        OrderWindowContext context;
        context.endpoints = sim.SimEndpoints();
        context.logPath = settings.parent_path() / "kiboro.log";
        context.signedInProfile = [p = profile] { return p; };
        return context;
    }

    std::filesystem::path settings;
    bench::BenchSimulator sim;
    QWebEngineProfile* profile = nullptr;
};

// The request lines a simulator logged from the start of one run on.
class RunLog {
  public:
    explicit RunLog(const bench::BenchSimulator& sim) : Sim_(sim), From_(sim.LogLines().size()) {}

    // The run's requests for page, in the log's order.
    std::vector<marketsim::JsonValue> Requests(std::string_view page) const {
        std::vector<marketsim::JsonValue> lines = Sim_.LogLines();
        lines.erase(lines.begin(),
                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(From_, lines.size())));
        std::erase_if(lines,
                      [page](const marketsim::JsonValue& line) { return line.TextOf("page") != page; });
        return lines;
    }
    // Notes the arrival of the run's first request for page as event; false when none came.
    bool NoteArrival(RunTimes& run, std::string_view page, const std::string& event,
                     std::int64_t second) const {
        const std::vector<marketsim::JsonValue> requests = Requests(page);
        if (requests.empty()) return false;
        run.at[event] = MsAfter(requests.front().IntOf("t_us"), second);
        return true;
    }

  private:
    const bench::BenchSimulator& Sim_;
    std::size_t From_;
};

browser::WebEnginePageOptions OffScreenPage(const Target& target) {
    browser::WebEnginePageOptions options;
    options.profile = target.profile;
    options.showOffScreen = true;
    return options;
}

// 1a: a bare page pressed at the second, its click sending the add's request.
RunTimes RunFloor(Target& target, std::int64_t leadUs, const order::PreciseClock& clock) {
    RunTimes run;
    const std::int64_t second = SecondAhead(clock, leadUs);
    const RunLog log(target.sim);
    browser::WebEnginePage page(OffScreenPage(target));
    const core::Endpoints& endpoints = target.sim.SimEndpoints();
    if (!bench::LoadPage(page, target.ItemUrl("/kiboro/"), kPageLimitMs))
        return {{}, "the bare page did not load"};
    page.view()->page()->runJavaScript(
        QString::fromLatin1(kFloorButton)
            .arg(QString::fromStdString(endpoints.CartStepHost + "/api/cart/add")));
    const std::optional<browser::FoundElement> button =
        page.WaitForElement({{"#kiboro-floor", "", browser::TextMatch::Any}}, kPageLimitMs);
    if (!button) return {{}, "no button drawn"};
    if (clock.NowMicroseconds() >= second * 1'000'000) return Late();
    order::PreciseSecondWait wait(clock);
    const order::LeadAction warmUp{2000ms, [&] { page.WarmConnection(endpoints.CartStepHost); }};
    if (!wait.WaitUntil(second, warmUp) || page.Press(button->element) != browser::PressOutcome::Landed)
        return {{}, "not pressed"};
    if (!page.WaitForElement({{"#kiboro-floor-answered", "", browser::TextMatch::Any}}, kPageLimitMs))
        return {{}, "no answer to the request"};
    if (log.Requests("cart-add").size() != 1) return {{}, "not one request"};
    log.NoteArrival(run, "cart-add", "add arrives", second);
    return run;
}

// The presale item page whose sale starts at the second: the simulator's clock set so that its sale
// start falls on it.
std::string PresalePath(Target& target, std::int64_t saleStart, std::int64_t second) {
    target.sim.Server().SetClockOffset(static_cast<double>(saleStart - second));
    std::tm local{};
    const std::time_t start = saleStart;
    localtime_r(&start, &local);
    char sale[16];
    std::strftime(sale, sizeof sale, "%Y%m%d%H%M", &local);
    return std::string("/sim-shop/app-presale/?sale=") + sale;
}

// 2a, 2c and 2d: the pages' own load and draw, with no order. The presale page at its sale start:
// loaded once ahead, as kiboro's is, then left for a bare page of the same origin, so that what is
// drawn after the second is the new page's control, never the old one's; navigated to at the second
// until its add control is drawn. Then the basket application's page, twice, until its view is drawn.
RunTimes RunPagesAlone(Target& target, std::int64_t saleStart, std::int64_t leadUs,
                       const order::PreciseClock& clock) {
    RunTimes run;
    const std::int64_t second = SecondAhead(clock, leadUs);
    const std::string url = target.ItemUrl(PresalePath(target, saleStart, second));
    const RunLog log(target.sim);
    browser::WebEnginePage page(OffScreenPage(target));
    if (!bench::LoadPage(page, url, kPageLimitMs) ||
        !page.WaitForElement(app_page::buy_box::kAddControl.Queries(), kPageLimitMs))
        return {{}, "the item page did not draw its buy box"};
    if (!bench::LoadPage(page, target.ItemUrl("/kiboro/"), kPageLimitMs))
        return {{}, "the bare page did not load"};
    if (clock.NowMicroseconds() >= second * 1'000'000) return Late();
    order::PreciseSecondWait wait(clock);
    if (!wait.WaitUntil(second, {})) return {{}, "the wait ended"};
    page.Navigate(url);
    const std::optional<browser::FoundElement> add =
        page.WaitForElement(app_page::buy_box::kAddControl.Queries(), kPageLimitMs);
    run.at["add control drawn"] = MsAfter(clock.NowMicroseconds(), second);
    if (!add) return {{}, "no add control drawn"};
    if (add->element.disabled) return {{}, "the add control was drawn disabled"};

    // The basket application's page, whose view is drawn at once, its heading with the rest: reached
    // first as the item page itself goes there (as a link a person follows does), then from a bare
    // page of the item's origin as kiboro opens it (Page::Navigate).
    const std::string cart = target.sim.SimEndpoints().CartStepHost + "/cart";
    const browser::ElementQuery heading{"h1", Utf8ToCp932("買い物かご"), browser::TextMatch::Exact};
    page.view()->page()->runJavaScript(QString::fromStdString("location.assign('" + cart + "');"));
    if (!page.WaitForElement({heading}, kPageLimitMs)) return {{}, "no basket drawn"};
    run.at["basket ready, followed"] = MsAfter(clock.NowMicroseconds(), second);
    if (!bench::LoadPage(page, target.ItemUrl("/kiboro/"), kPageLimitMs))
        return {{}, "the bare page did not load"};
    page.Navigate(cart);
    if (!page.WaitForElement({heading}, kPageLimitMs)) return {{}, "no basket drawn"};
    run.at["basket ready"] = MsAfter(clock.NowMicroseconds(), second);
    const std::vector<marketsim::JsonValue> asked = log.Requests("cart");
    if (asked.size() != 2) return {{}, "not two basket pages asked for"};
    run.at["basket page asked, followed"] = MsAfter(asked[0].IntOf("t_us"), second);
    run.at["basket page asked"] = MsAfter(asked[1].IntOf("t_us"), second);
    return run;
}

// Runs one order window to its end; its receipt, and why the run does not count when it does not.
std::optional<core::Receipt> RunWindow(const Target& target, const core::OrderItem& item,
                                       std::string& notCounted) {
    core::OrderHandOver handOver;
    handOver.Order = item;
    handOver.Settings.UserID = kUser;
    handOver.Settings.Password = kPassword;
    CAutoOrderDialog dialog(target.Context(), handOver);
    if (dialog.DoModal() != core::OrderOutcome::Committed)
        notCounted = "not committed: " + (dialog.RunReceipt ? dialog.RunReceipt->reason : std::string("?"));
    return dialog.RunReceipt;
}

core::OrderItem Item(const Target& target, std::string_view path, const char* id, std::int64_t second) {
    core::OrderItem item;
    item.ID = id;
    item.URL = target.ItemUrl(path);
    item.Name = std::string("bench ") + id;
    item.OrderCnt = 1;
    item.OrderTime = second;
    return item;
}

std::optional<double> StepMs(const core::Receipt& receipt, std::string_view step) {
    for (const core::ReceiptStep& s : receipt.steps)
        if (s.step == step) return s.ms;
    return std::nullopt;
}

// 1b, 2b, 3c, 3d: an order on an app page through its checkout: the simulator's item on sale, or
// with saleStart the presale item.
RunTimes RunAppOrder(Target& target, std::optional<std::int64_t> saleStart, std::int64_t leadUs,
                     const order::PreciseClock& clock) {
    RunTimes run;
    const std::int64_t second = SecondAhead(clock, leadUs);
    const RunLog log(target.sim);
    core::OrderItem item = saleStart
                               ? Item(target, PresalePath(target, *saleStart, second), "10000103", second)
                               : Item(target, "/sim-shop/app-single/", "10000102", second);
    item.Design = core::PageDesign::App;
    item.Name = Utf8ToCp932(marketsim::AppItemName(std::stoll(item.ID)));
    item.ShopName = Utf8ToCp932(marketsim::kShopName);
    const std::optional<core::Receipt> receipt = RunWindow(target, item, run.notCounted);
    if (!receipt) return {{}, "no receipt"};
    if (!run.notCounted.empty()) return run;
    const std::optional<double> ready = StepMs(*receipt, core::kReceiptStepVariantChosen);
    if (!ready || *ready >= 0) return Late();
    if (const std::size_t adds = log.Requests("cart-add").size(); adds != 1)
        return {{}, std::to_string(adds) + " adds"};
    log.NoteArrival(run, "cart-add", "add arrives", second);
    log.NoteArrival(run, "cart", "basket page asked", second);
    for (const auto& [step, event] : {std::pair{core::kReceiptStepBasket, "basket ready"},
                                      std::pair{core::kReceiptStepConfirmation, "confirmation ready"}}) {
        if (const std::optional<double> ms = StepMs(*receipt, step)) run.at[event] = *ms;
    }
    log.NoteArrival(run, "order-confirm", "final press arrives", second);
    return run;
}

// 3a, 3b: a classic order through its checkout (the quick order, the settings' default).
RunTimes RunClassicOrder(Target& target, std::int64_t leadUs, const order::PreciseClock& clock) {
    RunTimes run;
    const std::int64_t second = SecondAhead(clock, leadUs);
    const RunLog log(target.sim);
    const std::optional<core::Receipt> receipt =
        RunWindow(target, Item(target, "/sim-shop/units-item/", "10000002", second), run.notCounted);
    if (!receipt) return {{}, "no receipt"};
    if (!run.notCounted.empty()) return run;
    if (receipt->pages.empty() || receipt->pages.front().ms >= 0) return Late();
    const auto loaded = [&](order::OrderPage state, const char* event) {
        for (const core::ReceiptPage& page : receipt->pages) {
            if (page.state == static_cast<int>(state) && page.ms >= 0) {
                run.at[event] = page.ms;
                return;
            }
        }
    };
    log.NoteArrival(run, "basket-form", "form arrives", second);
    loaded(order::OrderPage::Basket, "basket page loaded");
    log.NoteArrival(run, "basket-order", "order form arrives", second);
    loaded(order::OrderPage::Login, "login page loaded");
    log.NoteArrival(run, "login-post", "login form arrives", second);
    loaded(order::OrderPage::Confirmation, "confirmation loaded");
    log.NoteArrival(run, "commit", "final press arrives", second);
    return run;
}

// One line of the table: the time from event `from` (empty: the order second) to event `to` over the
// counted runs of a row, and the row it is set beside.
struct Row {
    std::string id;
    std::string label;
    const std::vector<RunTimes>* runs;
    std::string from;
    std::string to;
    std::string reference;  // a row's id; empty: none
};

struct Figures {
    std::size_t n = 0;
    double median = NAN;
    double p90 = NAN;
};

Figures FiguresOf(const Row& row) {
    std::vector<double> ms;
    for (const RunTimes& run : *row.runs) {
        if (!run.notCounted.empty()) continue;
        const auto to = run.at.find(row.to);
        const auto from = run.at.find(row.from);
        if (to == run.at.end() || (!row.from.empty() && from == run.at.end())) continue;
        ms.push_back(to->second - (row.from.empty() ? 0.0 : from->second));
    }
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    // Nearest rank.
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(std::ceil(q * static_cast<double>(ms.size()))) - 1)];
    };
    return {ms.size(), at(0.5), at(0.9)};
}

// Steps of a chain, each from one event to the next, on loopback and with latency; each loopback
// step beside the row references names for it, if any.
void AddSteps(std::vector<Row>& rows, const char* prefix, const char* design,
              const std::vector<RunTimes>& loopback, const std::vector<RunTimes>& latency,
              const std::vector<const char*>& events,
              const std::map<std::size_t, std::string>& references = {}) {
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const std::string id = std::string(prefix) + std::to_string(i + 1);
        const std::string step = std::string(design) + ": " + events[i] + " -> " + events[i + 1];
        const auto reference = references.find(i);
        rows.push_back({id, step + ", loopback", &loopback, events[i], events[i + 1],
                        reference == references.end() ? "" : reference->second});
        rows.push_back({id + "'", step + ", latency", &latency, events[i], events[i + 1], id});
    }
}

// Runs every row in folder and prints the table; 1 when the simulators or the sign-in failed.
int Measure(const std::filesystem::path& folder) {
    const auto began = std::chrono::steady_clock::now();
    const order::SystemPreciseClock clock;
    Target loopback(folder / "loopback", 0ms);
    Target latency(folder / "latency", kLatency);
    for (Target* target : {&loopback, &latency}) {
        if (const std::string error = target->sim.Start(); !error.empty()) {
            std::fprintf(stderr, "marketsim: %s\n", error.c_str());
            return 1;
        }
        const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(target->settings);
        if (!profile) {
            std::fprintf(stderr, "profile: %s\n", profile.error().reason.c_str());
            return 1;
        }
        target->profile = *profile;
        const order::SignInOutcome signedIn =
            order::SignInOffScreen(target->profile, target->sim.SimEndpoints(), {kUser, kPassword});
        if (signedIn.status != order::SignInStatus::SignedIn) {
            std::fprintf(stderr, "sign-in: %s\n", order::DescribeSignIn(signedIn).c_str());
            return 1;
        }
    }
    // The presale item's sale start, a whole minute: the simulator's clock is set before each
    // such order so that the start falls on its second.
    const std::int64_t saleStart = (clock.NowMicroseconds() / 1'000'000 / 60 + 2) * 60;

    std::vector<RunTimes> floor, onSale, pagesAlone, presale, classicLoopback, classicLatency, appLatency;
    // The first round warms the engine, the profiles and the connections up and is not counted.
    int late = 0;
    for (int round = 0; round <= kOrders; ++round) {
        const auto measure = [&](std::vector<RunTimes>& runs, std::int64_t leadUs,
                                 const std::function<RunTimes(std::int64_t)>& run) {
            RunTimes times = run(leadUs);
            if (times.late) {
                ++late;
                times = run(2 * leadUs);
            }
            if (round > 0) runs.push_back(std::move(times));
        };
        measure(floor, kPageLeadUs, [&](std::int64_t lead) { return RunFloor(loopback, lead, clock); });
        measure(onSale, kAppWindowLeadUs,
                [&](std::int64_t lead) { return RunAppOrder(loopback, std::nullopt, lead, clock); });
        measure(pagesAlone, kPageLeadUs,
                [&](std::int64_t lead) { return RunPagesAlone(loopback, saleStart, lead, clock); });
        measure(presale, kAppWindowLeadUs,
                [&](std::int64_t lead) { return RunAppOrder(loopback, saleStart, lead, clock); });
        measure(classicLoopback, kClassicWindowLeadUs,
                [&](std::int64_t lead) { return RunClassicOrder(loopback, lead, clock); });
        measure(classicLatency, kClassicWindowLeadUs,
                [&](std::int64_t lead) { return RunClassicOrder(latency, lead, clock); });
        measure(appLatency, kAppWindowLeadUs,
                [&](std::int64_t lead) { return RunAppOrder(latency, std::nullopt, lead, clock); });
    }
    loopback.sim.Server().Stop();
    latency.sim.Server().Stop();

    std::vector<Row> rows = {
        {"1a", "engine floor: bare page pressed, its fetch arrives", &floor, "", "add arrives", ""},
        {"1b", "app page on sale: kiboro's add arrives", &onSale, "", "add arrives", "1a"},
        {"2a", "presale page's own load and draw (add control seen)", &pagesAlone, "", "add control drawn",
         ""},
        {"2b", "app page before its sale: kiboro's add arrives", &presale, "", "add arrives", "2a"},
        {"2c", "basket page's own load and draw, opened: asked -> ready", &pagesAlone, "basket page asked",
         "basket ready", ""},
        {"2d", "basket page's own load and draw, followed: asked -> ready", &pagesAlone,
         "basket page asked, followed", "basket ready, followed", "2c"},
        {"3a", "classic page, loopback: final press (commit) arrives", &classicLoopback, "",
         "final press arrives", ""},
        {"3b", "classic page, latency: final press (commit) arrives", &classicLatency, "",
         "final press arrives", "3a"},
        {"3c", "app page, loopback: final press (order call) arrives", &onSale, "", "final press arrives",
         "3a"},
        {"3d", "app page, latency: final press (order call) arrives", &appLatency, "", "final press arrives",
         "3c"},
    };
    AddSteps(rows, "4c", "classic", classicLoopback, classicLatency,
             {"form arrives", "basket page loaded", "order form arrives", "login page loaded",
              "login form arrives", "confirmation loaded", "final press arrives"});
    AddSteps(
        rows, "4a", "app", onSale, appLatency,
        {"add arrives", "basket page asked", "basket ready", "confirmation ready", "final press arrives"},
        {{1, "2c"}});

    std::map<std::string, Figures, std::less<>> figures;
    for (const Row& row : rows) figures[row.id] = FiguresOf(row);

    std::printf(
        "orders on today's pages against the simulator (https), %d orders per row, rows interleaved;\n"
        "ms after the order second (rows 4: from one event to the next within each order of 3);\n"
        "latency: %lld ms each way; classic: the quick order; app: the single-variant item\n",
        kOrders, static_cast<long long>(kLatency.count()));
    std::printf("%-5s %-66s %3s %8s %8s %9s\n", "id", "row", "n", "median", "p90", "diff");
    for (const Row& row : rows) {
        const Figures& f = figures[row.id];
        std::printf("%-5s %-66s %3zu %8.2f %8.2f", row.id.c_str(), row.label.c_str(), f.n, f.median, f.p90);
        if (!row.reference.empty())
            std::printf(" %+9.2f (%s)", f.median - figures[row.reference].median, row.reference.c_str());
        std::printf("\n");
    }
    for (const auto& [id, reference, limit] : {std::tuple{"1b", "1a", 2.0}, std::tuple{"2b", "2a", 20.0}}) {
        const double diff = figures[id].median - figures[reference].median;
        std::printf("target: %s median within %.0f ms of %s: %s (%+.2f ms)\n", id, limit, reference,
                    std::abs(diff) <= limit ? "met" : "NOT met", diff);
    }
    for (const auto& [name, runs] :
         {std::pair{"1a", &floor}, std::pair{"1b/3c", &onSale}, std::pair{"2a/2c/2d", &pagesAlone},
          std::pair{"2b", &presale}, std::pair{"3a", &classicLoopback}, std::pair{"3b", &classicLatency},
          std::pair{"3d", &appLatency}}) {
        for (std::size_t i = 0; i < runs->size(); ++i) {
            if (!(*runs)[i].notCounted.empty())
                std::printf("not counted: %s, order %zu: %s\n", name, i + 1, (*runs)[i].notCounted.c_str());
        }
    }
    if (late > 0)
        std::printf("%d runs were not ready before their second and ran again with twice the lead\n", late);
    std::printf("the whole run took %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kiboro-app-order-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder / "loopback");
    std::filesystem::create_directories(folder / "latency");
    const int status = Measure(folder);
    browser::ReleaseSignedInProfiles();
    // The engine may still be writing a file of a profile it has let go: a second try removes the rest.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error) break;
    }
    return status;
}
