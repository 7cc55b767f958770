#pragma once
// Loads an address in a benchmark's page and waits for the engine to finish it, with the event loop
// running; false when it failed or did not finish within limitMs.

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <string>

#include "browser/webengine/WebEnginePage.h"

namespace kiboro::bench {

inline bool LoadPage(browser::WebEnginePage& page, const std::string& url, int limitMs) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(page.view()->page(), &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
        ok = finished;
        loop.quit();
    });
    page.Navigate(url);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

}  // namespace kiboro::bench
