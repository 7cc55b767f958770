#pragma once
// Reading one item page with a hidden browser: ItemPageReader tells the outcome through a callback
// from the event loop; ReadItemPage waits for it in a nested event loop, for callers that have
// nothing else to do meanwhile (the command line).

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Endpoints.h"
#include "core/Error.h"
#include "core/OrderItem.h"
#include "item/RakutenIteminfoGetView.h"

namespace kiboro {

// Why a read brought no item back. The callers tell these apart (an interrupted read is told to no
// one), so the reason is this kind; DescribeReadFailure gives its sentence.
enum class ReadFailure { TimedOut, NavigationError, ErrorPage, NoItem, ItemDataUnreadable, Interrupted };

// The items of a page, at least one, in the order their codes were first met on the page; or why
// there are none.
using ItemPageRead = core::Result<std::vector<core::OrderItem>, ReadFailure>;

namespace browser {
class WebEnginePage;
}
class QtOneShotTimer;

// One read of one item page (url as given; normalise it first) in a new hidden browser page.
// onDone is called once, from the event loop, never from inside the constructor: with the items, or
// why there are none (never Interrupted). Deleting the reader ends a read still running, and its
// callback is then never called. Needs a running QApplication with the web engine prepared; use it
// on the GUI thread.
class ItemPageReader {
  public:
    using DoneCallback = std::function<void(ItemPageRead)>;
    ItemPageReader(const std::string& url, const core::Endpoints& endpoints, DoneCallback onDone,
                   std::chrono::milliseconds limit = CRakutenIteminfoGetView::kReadLimit);
    ~ItemPageReader();
    ItemPageReader(const ItemPageReader&) = delete;
    ItemPageReader& operator=(const ItemPageReader&) = delete;

  private:
    void Deliver();

    DoneCallback OnDone_;
    QObject Context_;  // queued calls die with it
    std::unique_ptr<browser::WebEnginePage> Page_;
    std::unique_ptr<QtOneShotTimer> Timer_;
    std::unique_ptr<CRakutenIteminfoGetView> View_;
};

// Loads url (as given; normalise it first) in a new hidden browser page and reads it. Returns when
// the read has ended: the page completed under url, a navigation error, the limit passed, or the
// application was asked to quit (Interrupted). Needs a running QApplication with the web engine
// prepared; call from the GUI thread.
ItemPageRead ReadItemPage(const std::string& url, const core::Endpoints& endpoints,
                          std::chrono::milliseconds limit = CRakutenIteminfoGetView::kReadLimit);

// One plain English sentence for a failure, for the command line and logs.
const char* DescribeReadFailure(ReadFailure failure);

}  // namespace kiboro
