/*
 * Words the desktop notice for an order's end. NoticeFor translates a run's outcome, and
 * NoticeBody builds the text from it; the endings without a run have outcomes that NoticeFor never
 * returns.
 */
#include "core/OrderNotice.h"

#include <cmath>

#include "core/OrderScheduler.h"
#include "core/Receipt.h"

namespace kiboro::core {

NoticeOutcome NoticeFor(OrderOutcome orderResult) {
    switch (orderResult) {
        case OrderOutcome::Committed:
            return NoticeOutcome::Succeeded;
        case OrderOutcome::Unconfirmed:
            return NoticeOutcome::Unconfirmed;
        case OrderOutcome::NotCommitted:
            break;
    }
    return NoticeOutcome::Failed;
}

std::string NoticeBody(NoticeOutcome outcome, std::optional<double> submittedMs) {
    std::string body;
    switch (outcome) {
        case NoticeOutcome::Succeeded:
            body = OrderScheduler::ResultStatus(OrderOutcome::Committed);
            break;
        case NoticeOutcome::Failed:
            body = OrderScheduler::ResultStatus(OrderOutcome::NotCommitted);
            break;
        case NoticeOutcome::NoAccount:
            body = std::string(kStatusNoAccount);
            break;
        case NoticeOutcome::Interrupted:
            body = std::string(kStatusInterrupted);
            break;
        case NoticeOutcome::Unconfirmed:
            // The advice takes a line of its own, so a submission time becomes the third line
            // here.
            body = std::string(kStatusUnconfirmed) + "\n" + std::string(kNoticeSeeOrderHistory);
            break;
    }
    // A time of 0 still gets its line, since presence is tested and not the value; NaN and
    // infinity get none.
    if (submittedMs && std::isfinite(*submittedMs)) {
        body += "\n";
        body += kNoticeSubmittedBefore;
        body += SignedDecimal(*submittedMs);
        body += kNoticeSubmittedAfter;
    }
    return body;
}

// Must be asked before the status is overwritten, as StartOrder does; afterwards the answer is no.
bool NoAccountNoticeDue(const OrderItem& entry) { return entry.Status != kStatusNoAccount; }

}  // namespace kiboro::core
