#include "item/OrderPageCheck.h"

#include <utility>

namespace kiboro {

PageSeen PageSeenOf(const ItemPageRead& read) {
    if (read) return PageSeen{true, *read};
    const ReadFailure failure = read.error();
    return PageSeen{failure == ReadFailure::ErrorPage || failure == ReadFailure::NoItem, {}};
}

OrderPageCheck::OrderPageCheck(const OrderItem& order, const Endpoints& endpoints, const Clock& clock,
                               SignedInQuery signedIn, DoneCallback onDone)
    : Order_(order), Clock_(clock), SignedIn_(std::move(signedIn)), OnDone_(std::move(onDone)) {
    Reader_ = std::make_unique<ItemPageReader>(Order_.URL, endpoints, [this](const ItemPageRead& read) {
        const PageSeen page = PageSeenOf(read);
        // The callback may delete this check: nothing of it is touched after the call.
        const DoneCallback done = std::move(OnDone_);
        done(CheckOrderAgainstPage(Order_, page, SignedIn_, Clock_.Now()));
    });
}

OrderPageCheck::~OrderPageCheck() = default;

}  // namespace kiboro
