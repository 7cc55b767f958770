#pragma once
// Reading one item page with a hidden browser, waiting in a nested event loop so that timers and
// windows keep working meanwhile.

#include <chrono>
#include <string>
#include <vector>

#include "core/Endpoints.h"
#include "core/Error.h"
#include "core/OrderItem.h"
#include "item/RakutenIteminfoGetView.h"

namespace kiboro {

// Why a read brought no item back. The callers tell these apart (an interrupted read is told to no
// one), so the reason is this kind; DescribeReadFailure gives its sentence.
enum class ReadFailure { TimedOut, NavigationError, ErrorPage, NoItem, Interrupted };

// The items of a page, at least one, in the order their codes were first met on the page; or why
// there are none.
using ItemPageRead = Result<std::vector<OrderItem>, ReadFailure>;

// Loads url (as given; normalise it first) in a new hidden browser page and reads it. Returns when
// the read has ended: the page completed under url, a navigation error, the limit passed, or the
// application was asked to quit (Interrupted). Needs a running QApplication with the web engine
// prepared; call from the GUI thread.
ItemPageRead ReadItemPage(const std::string& url, const Endpoints& endpoints,
                          std::chrono::milliseconds limit = CRakutenIteminfoGetView::kReadLimit);

// One plain English sentence for a failure, for the command line and logs.
const char* DescribeReadFailure(ReadFailure failure);

}  // namespace kiboro
