#include "order/RunReceiptRecorder.h"

#include "text/Cp932.h"

namespace kiboro::order {

RunReceiptRecorder::RunReceiptRecorder(const OrderHandOver& handOver, const PreciseClock& waitClock)
    : WaitClock_(waitClock) {
    Receipt_.id = Cp932ToUtf8(handOver.Order.ID);
    Receipt_.url = Cp932ToUtf8(handOver.Order.URL);
    Receipt_.orderTime = handOver.Order.OrderTime;
}

void RunReceiptRecorder::SetClock(std::optional<ReceiptClock> clock, bool corrected) {
    Receipt_.clock = std::move(clock);
    Receipt_.corrected = corrected;
}

void RunReceiptRecorder::WaitReturned() { Receipt_.waitReturnedMs = MsAfterTheSecond(); }

void RunReceiptRecorder::FormSubmitted() { Receipt_.submittedMs = MsAfterTheSecond(); }

void RunReceiptRecorder::PageLoaded(OrderPage state, const std::string& url) {
    Receipt_.pages.push_back(ReceiptPage{static_cast<int>(state), Cp932ToUtf8(url), MsAfterTheSecond()});
}

Receipt RunReceiptRecorder::Finish(OrderOutcome outcome, std::string_view reason, int retries) const {
    Receipt receipt = Receipt_;
    receipt.success = outcome == OrderOutcome::Committed;
    receipt.reason = receipt.success ? std::string() : std::string(reason);
    receipt.retries = retries;
    return receipt;
}

double RunReceiptRecorder::MsAfterTheSecond() const {
    return static_cast<double>(WaitClock_.NowMicroseconds() - Receipt_.orderTime * 1'000'000) / 1000.0;
}

}  // namespace kiboro::order
