#pragma once
// Reading one item page with a hidden browser, waiting in a nested event loop so that timers and
// windows keep working meanwhile.

#include <chrono>
#include <string>
#include <vector>

#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "item/RakutenIteminfoGetView.h"

namespace kiboro {

struct ItemPageRead {
    // Why no item came back; None when items holds at least one.
    enum class Failure { None, TimedOut, NavigationError, ErrorPage, NoItem, Interrupted };

    std::vector<OrderItem> items;  // in the order their codes were first met on the page
    Failure failure = Failure::NoItem;
};

// Loads url (as given; normalise it first) in a new hidden browser page and reads it. Returns when
// the read has ended: the page completed under url, a navigation error, the limit passed, or the
// application was asked to quit (Interrupted). Needs a running QApplication with the web engine
// prepared; call from the GUI thread.
ItemPageRead ReadItemPage(const std::string& url, const Endpoints& endpoints,
                          std::chrono::milliseconds limit = CRakutenIteminfoGetView::kReadLimit);

// One plain English sentence for a failure, for the command line and logs.
const char* DescribeReadFailure(ItemPageRead::Failure failure);

}  // namespace kiboro
