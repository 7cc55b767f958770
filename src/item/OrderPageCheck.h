#pragma once
// The check of one order against its item page, read now with the hidden browser (see OrderCheck.h
// for what is compared). OrderPageCheck tells its findings through a callback from the event loop,
// for the automatic check that must never hold anything up; the command line reads and compares
// in turn with PageSeenOf and ReadItemPage.

#include <functional>
#include <memory>

#include "core/Clock.h"
#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "item/ItemPageRead.h"
#include "item/OrderCheck.h"

namespace kiboro {

// A read's outcome as the check sees it: the marketplace's error page and a page without any item
// are pages read that no longer offer the item; a page that did not load is not read.
PageSeen PageSeenOf(const ItemPageRead& read);

// One check of order (copied) against its page. onDone is called once, from the event loop. Deleting
// the check abandons its read, and onDone is then never called. Use it on the GUI thread.
class OrderPageCheck {
  public:
    using DoneCallback = std::function<void(const OrderFindings&)>;
    OrderPageCheck(const core::OrderItem& order, const core::Endpoints& endpoints, const core::Clock& clock,
                   SignedInQuery signedIn, DoneCallback onDone);
    ~OrderPageCheck();
    OrderPageCheck(const OrderPageCheck&) = delete;
    OrderPageCheck& operator=(const OrderPageCheck&) = delete;

  private:
    core::OrderItem Order_;
    const core::Clock& Clock_;
    SignedInQuery SignedIn_;
    DoneCallback OnDone_;
    std::unique_ptr<ItemPageReader> Reader_;
};

}  // namespace kiboro
