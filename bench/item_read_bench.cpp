// Reading an item page of 100 order forms with 10 option groups each (select and radio in turn,
// five choices each), served by the simulator: the page's own load time beside the reader's time,
// in one run. The reader's time is the document snapshot (script in the page, then its answer
// turned into a Document) plus the reader's logic over it. Target: reader <= half the load time.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchSimulator.h"
#include "browser/webengine/DocumentSnapshot.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "core/Endpoints.h"
#include "item/ItemPageRead.h"
#include "item/RakutenIteminfoGetView.h"

namespace {

using Clock = std::chrono::steady_clock;
using kiboro::browser::Document;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. With
// an odd count this is the true middle: seven values give index 3, the fourth smallest; an even
// count would give the upper of the two middle ones.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Hands one finished snapshot to the reader, as the browser host does at completion.
class SnapshotPage final : public kiboro::browser::Page {
  public:
    // Keeps a reference, not a copy: the document must outlive this page and every pointer
    // CurrentDocument hands out.
    explicit SnapshotPage(const Document& document) : Document_(document) {}
    void SetListener(kiboro::browser::PageListener* listener) override { Listener_ = listener; }
    void Navigate(const std::string&) override {}
    std::shared_ptr<const Document> CurrentDocument() const override {
        return std::shared_ptr<const Document>(std::shared_ptr<void>(), &Document_);  // not owning
    }
    // The reader never writes.
    bool SetValue(const Document&, int, const std::string&) override { return false; }
    bool SetChecked(const Document&, int, bool) override { return false; }
    bool SetSelectedIndex(const Document&, int, int) override { return false; }
    bool SetSelected(const Document&, int, bool) override { return false; }
    bool Click(const Document&, int) override { return false; }
    bool Submit(const Document&, int) override { return false; }
    void WarmConnection(const std::string&) override {}
    std::string Address() const override { return Document_.url; }
    // The calls on live elements answer as a page on which nothing is found, at once and without
    // waiting out the limit.
    std::optional<kiboro::browser::FoundElement> WaitForElement(
        const std::vector<kiboro::browser::ElementQuery>&, int) override {
        return std::nullopt;
    }
    std::vector<kiboro::browser::LiveElement> FindAll(const kiboro::browser::ElementQuery&) override {
        return {};
    }
    kiboro::browser::PressOutcome Press(const kiboro::browser::LiveElement&) override {
        return kiboro::browser::PressOutcome::NotSent;
    }
    bool Type(const kiboro::browser::LiveElement&, const std::string&, const std::string&) override {
        return false;
    }
    bool Choose(const kiboro::browser::LiveElement&, const std::string&) override { return false; }
    void Complete() {
        // Calls the listener directly, not through the event loop, so what the listener does
        // inside the call is over when Complete returns and a clock around it covers that work.
        if (Listener_) Listener_->OnDocumentComplete(Document_.url);
    }

  private:
    const Document& Document_;
    kiboro::browser::PageListener* Listener_ = nullptr;
};

// Drops the callback it is given, so no timeout can fire into a measured read.
class NoTimer final : public kiboro::core::OneShotTimer {
  public:
    void Start(std::chrono::milliseconds, std::function<void()>) override {}
    void Stop() override {}
};

// Runs the event loop until done is set by a callback, or 60 s pass; false on the latter.
bool WaitFor(QEventLoop& loop, const bool& done) {
    // Lives on this stack frame, so a wait that ends early takes its pending timeout with it.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60000);
    // A quit sent before exec has no effect on the loop, so a callback that already ran must be
    // noticed here; otherwise the wait would last the full limit.
    if (!done) loop.exec();
    return done;
}

// Times are in milliseconds. The pipeline figure comes from a second, separate read of the same
// address, so it is not the sum of the others.
struct Round {
    double load = 0;      // navigation to load finished
    double script = 0;    // the snapshot script, answer included
    double parse = 0;     // the answer turned into a Document
    double logic = 0;     // the reader's walk of the Document
    double pipeline = 0;  // ReadItemPage from start to the records, load included
    int items = 0;
    int options = 0;
};

// Times the stages one by one on a page of its own, then the whole read once more through
// ReadItemPage. Empty when a stage fails or times out, or when the two reads disagree on the
// number of items.
std::optional<Round> MeasureRound(const std::string& url, const kiboro::core::Endpoints& endpoints) {
    Round round;
    QWebEngineProfile profile;  // off the record, so nothing comes from a cache
    // Declared after the profile so that it is destroyed first: the engine requires a profile to
    // outlive its pages.
    QWebEnginePage page(&profile);
    // Keeps image fetches out of the load time that the reader is held against.
    page.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);

    QEventLoop loop;
    // Kept apart from ok so that a failed load ends the wait at once instead of running into the
    // limit.
    bool loaded = false;
    bool ok = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool success) {
        loaded = true;
        ok = success;
        loop.quit();
    });
    const auto t0 = Clock::now();
    page.load(QUrl(QString::fromStdString(url)));
    if (!WaitFor(loop, loaded) || !ok) return std::nullopt;
    round.load = Ms(Clock::now() - t0);

    bool answered = false;
    QString answer;
    const auto t1 = Clock::now();
    // The isolated script world shares the page's DOM but not its script variables. The answer
    // comes back through the event loop, so that trip is part of the script time.
    page.runJavaScript(kiboro::browser::DocumentSnapshotScript(1), QWebEngineScript::ApplicationWorld,
                       [&](const QVariant& result) {
                           answer = result.toString();
                           answered = true;
                           loop.quit();
                       });
    if (!WaitFor(loop, answered)) return std::nullopt;
    round.script = Ms(Clock::now() - t1);

    const auto t2 = Clock::now();
    std::optional<Document> document = kiboro::browser::ReadDocumentSnapshot(answer);
    round.parse = Ms(Clock::now() - t2);
    if (!document) return std::nullopt;
    // Complete and Address report this value, so the reader sees the very address it is asked to
    // read below.
    document->url = url;

    SnapshotPage snapshot(*document);
    NoTimer timer;
    kiboro::CRakutenIteminfoGetView view(snapshot, timer, endpoints);
    // Outside the timed part; Navigate does nothing on this page, so no load begins and the
    // document arrives only with Complete.
    view.StartRead(url);
    const auto t3 = Clock::now();
    snapshot.Complete();
    round.logic = Ms(Clock::now() - t3);
    round.items = view.RecordsInUse();
    for (int i = 0; i < round.items; ++i)
        round.options += view.Records()[static_cast<std::size_t>(i)].OptionCount;

    const auto t4 = Clock::now();
    const kiboro::ItemPageRead read = kiboro::ReadItemPage(url, endpoints);
    round.pipeline = Ms(Clock::now() - t4);
    // A differing count fails the round, so that a partial read is not timed as a full one.
    if (!read || static_cast<int>(read->size()) != round.items) return std::nullopt;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform when constructed; a value already
    // set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kiboro::browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);

    // With an empty folder no request log is written, and the endpoints file goes through the temp
    // directory.
    kiboro::bench::BenchSimulator sim({});
    if (const std::string error = sim.Start(); !error.empty()) {
        std::fprintf(stderr, "bench_item_read: the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    const kiboro::core::Endpoints& endpoints = sim.SimEndpoints();

    constexpr int kRounds = 7;  // the first warms the engine up and is not counted
    std::vector<Round> rounds;
    // Runs eight rounds, 0 to 7, and keeps the last seven.
    for (int r = 0; r <= kRounds; ++r) {
        // The round number makes each address different from the one before.
        const std::string url = "http://item.localhost:" + std::to_string(sim.Server().Port()) +
                                "/sim-shop/generated/?forms=100&options=10&round=" + std::to_string(r);
        const std::optional<Round> round = MeasureRound(url, endpoints);
        if (!round) {
            std::fprintf(stderr, "bench_item_read: round %d failed\n", r);
            return 1;
        }
        if (r > 0) rounds.push_back(*round);
    }

    // Each field gets its own median, so the figures printed together may come from different
    // rounds.
    const auto median = [&](double Round::*field) {
        std::vector<double> values;
        for (const Round& round : rounds) values.push_back(round.*field);
        return Median(values);
    };
    const double load = median(&Round::load);
    const double script = median(&Round::script);
    const double parse = median(&Round::parse);
    const double logic = median(&Round::logic);
    // A sum of three medians, not the median of each round's total.
    const double reader = script + parse + logic;
    std::printf(
        "item page read, 100 forms x 10 option groups (%d items, %d option groups read), median of %d\n",
        rounds.front().items, rounds.front().options, kRounds);
    std::printf("  page load (navigation to load finished) %8.1f ms\n", load);
    std::printf("  reader: snapshot script                 %8.1f ms\n", script);
    std::printf("  reader: snapshot to Document            %8.1f ms\n", parse);
    std::printf("  reader: item logic                      %8.1f ms\n", logic);
    // With a load of 200 ms, a reader total of 90 ms prints 45 % and met, 110 ms prints 55 % and
    // NOT met; exactly half still counts as met.
    std::printf(
        "  reader total                            %8.1f ms  (%.0f %% of the load; target <= 50 %%: %s)\n",
        reader, 100.0 * reader / load, reader <= load / 2 ? "met" : "NOT met");
    std::printf("  ReadItemPage end to end                 %8.1f ms\n", median(&Round::pipeline));
    // A missed target shows only in the text; the exit status is 1 just for a failed start or
    // round.
    return 0;
}
