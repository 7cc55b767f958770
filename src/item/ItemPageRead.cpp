#include "item/ItemPageRead.h"

#include <QEventLoop>

#include "browser/webengine/WebEnginePage.h"
#include "browser/webengine/QtOneShotTimer.h"

namespace kiboro {

namespace {

ItemPageRead::Failure FailureOf(CRakutenIteminfoGetView::Outcome outcome) {
    using Outcome = CRakutenIteminfoGetView::Outcome;
    switch (outcome) {
        case Outcome::Reading:
            return ItemPageRead::Failure::Interrupted;
        case Outcome::Completed:
            return ItemPageRead::Failure::NoItem;
        case Outcome::ErrorPage:
            return ItemPageRead::Failure::ErrorPage;
        case Outcome::NavigationError:
            return ItemPageRead::Failure::NavigationError;
        case Outcome::TimedOut:
            return ItemPageRead::Failure::TimedOut;
    }
    return ItemPageRead::Failure::NoItem;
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

    ItemPageRead result;
    for (int i = 0; i < view.RecordsInUse(); ++i)
        result.items.push_back(view.Records()[static_cast<std::size_t>(i)]);
    result.failure = result.items.empty() ? FailureOf(view.HowEnded()) : ItemPageRead::Failure::None;
    return result;
}

const char* DescribeReadFailure(ItemPageRead::Failure failure) {
    switch (failure) {
        case ItemPageRead::Failure::None:
            return "The page was read.";
        case ItemPageRead::Failure::TimedOut:
            return "The page did not finish loading under the requested address in time.";
        case ItemPageRead::Failure::NavigationError:
            return "The page could not be loaded.";
        case ItemPageRead::Failure::ErrorPage:
            return "The marketplace answered with its error page.";
        case ItemPageRead::Failure::NoItem:
            return "The page offers no item that can be ordered.";
        case ItemPageRead::Failure::Interrupted:
            return "The read was interrupted.";
    }
    return "The page could not be read.";
}

}  // namespace kiboro
