// How soon the browser host learns that a page's script drew an element it waits for
// (Page::WaitForElement): from the moment the page's own script inserted the element (taken in the
// page, by the page's clock) to the moment the wait returned in the host (by the same wall clock),
// over 20 loads of a page that draws a control 150 ms after its load. What the host then does with
// it (a press at the second of an order) starts that much after the page drew it.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchPageLoad.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/WebEnginePage.h"

namespace {

using kiboro::browser::WebEnginePage;

// The page's script draws the control; a watcher of the page's own records when it was inserted.
constexpr char kPage[] =
    "data:text/html;charset=utf-8,<!DOCTYPE html><html><body><div id=app></div><script>"
    "var drawnAt = 0;"
    "new MutationObserver(function () {"
    " if (!drawnAt && document.querySelector('[role=button]')) drawnAt = performance.timeOrigin + "
    "performance.now();"
    "}).observe(document, {subtree: true, childList: true});"
    "setTimeout(function () {"
    " var b = document.createElement('div'); b.setAttribute('role', 'button'); b.textContent = 'add';"
    " document.getElementById('app').append(b);"
    "}, 150);"
    "</script></body></html>";

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs script in the page's own world and returns its number; 0 when none came.
double PageNumber(WebEnginePage& page, const char* script) {
    QEventLoop loop;
    double value = 0;
    page.view()->page()->runJavaScript(QString::fromLatin1(script), [&](const QVariant& result) {
        value = result.toDouble();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kiboro::browser::PrepareWebEngine(/*headless=*/true);
    QApplication app(argc, argv);

    kiboro::browser::WebEnginePageOptions options;
    options.showOffScreen = true;
    WebEnginePage page(options);
    constexpr int kRounds = 20;
    std::vector<double> lags;
    for (int r = 0; r <= kRounds; ++r) {  // the first warms the engine up and is not counted
        if (!kiboro::bench::LoadPage(page, std::string(kPage) + "<!--" + std::to_string(r) + "-->", 30000)) {
            std::fprintf(stderr, "bench_live_anchor: round %d did not load\n", r);
            return 1;
        }
        const auto found =
            page.WaitForElement({{"[role=button]", "add", kiboro::browser::TextMatch::Exact}}, 10000);
        const double seen = WallMs();
        const double drawn = PageNumber(page, "drawnAt");
        if (!found || drawn <= 0) {
            std::fprintf(stderr, "bench_live_anchor: round %d found nothing\n", r);
            return 1;
        }
        if (r > 0) lags.push_back(seen - drawn);
    }
    std::sort(lags.begin(), lags.end());
    std::printf("element drawn by the page's script -> the host's wait returned, %d rounds\n", kRounds);
    std::printf("  min %.2f ms   median %.2f ms   p90 %.2f ms   max %.2f ms\n", lags.front(),
                lags[lags.size() / 2], lags[lags.size() * 9 / 10], lags.back());
    return 0;
}
