#pragma once
// Test helper: load an address into a WebEnginePage, or wait for its next top-level outcome (after
// a Submit or a Click), on the Qt event loop with a timeout. Replaces the page's listener while it
// waits and clears it afterwards.

#include <QEventLoop>
#include <QTimer>
#include <string>

#include "browser/webengine/WebEnginePage.h"

namespace kiboro::test {

struct PageOutcome {
    enum class Kind { Completed, Failed, TimedOut };
    Kind kind = Kind::TimedOut;
    std::string url;  // CP932, as the listener got it
    int status = 0;   // for Failed: the HTTP status, or 0 / negative for a network error
};

inline PageOutcome WaitForPage(browser::WebEnginePage& page, int timeoutMs = 30000) {
    struct Waiter final : browser::PageListener {
        QEventLoop loop;
        PageOutcome outcome;
        void OnDocumentComplete(const std::string& url) override {
            outcome = {PageOutcome::Kind::Completed, url, 0};
            loop.quit();
        }
        void OnNavigateError(const std::string& url, int status) override {
            outcome = {PageOutcome::Kind::Failed, url, status};
            loop.quit();
        }
    } waiter;
    page.SetListener(&waiter);
    QTimer::singleShot(timeoutMs, &waiter.loop, &QEventLoop::quit);
    waiter.loop.exec();
    page.SetListener(nullptr);
    return waiter.outcome;
}

inline PageOutcome LoadPage(browser::WebEnginePage& page, const std::string& url, int timeoutMs = 30000) {
    page.Navigate(url);
    return WaitForPage(page, timeoutMs);
}

}  // namespace kiboro::test
