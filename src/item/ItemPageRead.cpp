#include "item/ItemPageRead.h"

#include <QEventLoop>
#include <optional>
#include <utility>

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
        case Outcome::DataUnreadable:
            return ReadFailure::ItemDataUnreadable;
    }
    return ReadFailure::NoItem;
}

ItemPageRead ResultOf(const CRakutenIteminfoGetView& view) {
    std::vector<core::OrderItem> items;
    items.reserve(static_cast<std::size_t>(view.RecordsInUse()));
    for (int i = 0; i < view.RecordsInUse(); ++i)
        items.push_back(view.Records()[static_cast<std::size_t>(i)]);
    if (items.empty()) return FailureOf(view.HowEnded());
    return items;
}

}  // namespace

ItemPageReader::ItemPageReader(const std::string& url, const core::Endpoints& endpoints, DoneCallback onDone,
                               std::chrono::milliseconds limit)
    : OnDone_(std::move(onDone)),
      Page_(std::make_unique<browser::WebEnginePage>()),
      Timer_(std::make_unique<QtOneShotTimer>()),
      View_(std::make_unique<CRakutenIteminfoGetView>(*Page_, *Timer_, endpoints, limit)) {
    // The view ends inside a page event, where the page must not be deleted: the owner hears of it
    // from the event loop instead, free to delete the reader from its callback.
    View_->SetDoneCallback([this] {
        QMetaObject::invokeMethod(
            &Context_, [this] { Deliver(); }, Qt::QueuedConnection);
    });
    View_->StartRead(url);
}

// The view goes first, then the timer and the page it uses.
ItemPageReader::~ItemPageReader() = default;

void ItemPageReader::Deliver() {
    // The callback may delete this reader: nothing of it is touched after the call.
    const DoneCallback done = std::move(OnDone_);
    done(ResultOf(*View_));
}

ItemPageRead ReadItemPage(const std::string& url, const core::Endpoints& endpoints,
                          std::chrono::milliseconds limit) {
    std::optional<ItemPageRead> read;
    QEventLoop loop;
    const ItemPageReader reader(
        url, endpoints,
        [&](ItemPageRead result) {
            read = std::move(result);
            loop.quit();
        },
        limit);
    // QCoreApplication::exit() also ends this loop; the read then counts as interrupted.
    loop.exec();
    if (!read) return ReadFailure::Interrupted;
    return std::move(*read);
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
        case ReadFailure::ItemDataUnreadable:
            return "The item page's data could not be read.";
        case ReadFailure::Interrupted:
            return "The read was interrupted.";
    }
    return "The page could not be read.";
}

}  // namespace kiboro
