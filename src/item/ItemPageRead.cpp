#include "item/ItemPageRead.h"

#include <QEventLoop>

#include "browser/webengine/QtOneShotTimer.h"
#include "browser/webengine/WebEnginePage.h"

namespace kiboro {

namespace {

ReadFailure FailureOf(CRakutenIteminfoGetView::Outcome outcome) {
    using Outcome = CRakutenIteminfoGetView::Outcome;
    switch (outcome) {
        case Outcome::Reading:
            return ReadFailure::Interrupted;
        case Outcome::Completed:
            return ReadFailure::NoItem;
        case Outcome::ErrorPage:
            return ReadFailure::ErrorPage;
        case Outcome::NavigationError:
            return ReadFailure::NavigationError;
        case Outcome::TimedOut:
            return ReadFailure::TimedOut;
    }
    return ReadFailure::NoItem;
}

}  // namespace

ItemPageRead ReadItemPage(const std::string& url, const Endpoints& endpoints,
                          std::chrono::milliseconds limit) {
    browser::WebEnginePage page;
    QtOneShotTimer timer;
    CRakutenIteminfoGetView view(page, timer, endpoints, limit);
    QEventLoop loop;
    view.SetDoneCallback([&loop] { loop.quit(); });
    view.StartRead(url);
    // QCoreApplication::exit() also ends this loop; the read then counts as interrupted.
    if (!view.Done()) loop.exec();

    std::vector<OrderItem> items;
    for (int i = 0; i < view.RecordsInUse(); ++i)
        items.push_back(view.Records()[static_cast<std::size_t>(i)]);
    if (items.empty()) return FailureOf(view.HowEnded());
    return items;
}

const char* DescribeReadFailure(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::TimedOut:
            return "The page did not finish loading under the requested address in time.";
        case ReadFailure::NavigationError:
            return "The page could not be loaded.";
        case ReadFailure::ErrorPage:
            return "The marketplace answered with its error page.";
        case ReadFailure::NoItem:
            return "The page offers no item that can be ordered.";
        case ReadFailure::Interrupted:
            return "The read was interrupted.";
    }
    return "The page could not be read.";
}

}  // namespace kiboro
