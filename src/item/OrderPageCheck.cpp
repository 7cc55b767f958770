#include "item/OrderPageCheck.h"

#include <utility>

namespace kiboro {

PageSeen PageSeenOf(const ItemPageRead& read) {
    if (read) return PageSeen{true, *read};
    const ReadFailure failure = read.error();
    return PageSeen{failure == ReadFailure::ErrorPage || failure == ReadFailure::NoItem, {}};
}

OrderPageCheck::OrderPageCheck(const core::OrderItem& order, const core::Endpoints& endpoints,
                               const core::Clock& clock, SignedInQuery signedIn, DoneCallback onDone)
    : Order_(order), Clock_(clock), SignedIn_(std::move(signedIn)), OnDone_(std::move(onDone)) {
    Reader_ = std::make_unique<ItemPageReader>(Order_.URL, endpoints, [this](const ItemPageRead& read) {
        // The callback may delete this check, and so may whatever runs while the signed-in state is
        // asked: only copies are used from here on.
        const DoneCallback done = std::move(OnDone_);
        const core::OrderItem order = Order_;
        const SignedInQuery signedIn = SignedIn_;
        const core::Clock& clock = Clock_;
        done(CheckOrderAgainstPage(order, PageSeenOf(read), signedIn, clock.Now()));
    });
}

OrderPageCheck::~OrderPageCheck() = default;

}  // namespace kiboro
