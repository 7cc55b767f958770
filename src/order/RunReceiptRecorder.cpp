/*
 * Builds up a receipt during an order run and completes it in Finish. The event methods stamp
 * their entries through MsAfterTheSecond, so the times share one clock and one zero point, the
 * order second. Page addresses and page texts pass through KeptAddress or KeptText, which hide the
 * password and limit the length before anything is stored.
 */
#include "order/RunReceiptRecorder.h"

#include "text/Cp932.h"

namespace kiboro::order {

using core::AppendBounded;
using core::BoundedReceiptText;
using core::OrderOutcome;
using core::Receipt;
using core::ReceiptPage;
using core::ReceiptResult;
using core::ReceiptRetry;
using core::ReceiptStep;

RunReceiptRecorder::RunReceiptRecorder(const core::OrderHandOver& handOver, const PreciseClock& waitClock)
    : WaitClock_(waitClock), Password_(handOver.Settings.Password) {
    Receipt_.id = Cp932ToUtf8(handOver.Order.ID);
    Receipt_.url = Cp932ToUtf8(handOver.Order.URL);
    Receipt_.orderTime = handOver.Order.OrderTime;
}

// Without a measurement the clock field stays empty, while corrected is recorded either way.
void RunReceiptRecorder::SetClock(std::optional<core::ReceiptClock> clock, bool corrected) {
    Receipt_.clock = std::move(clock);
    Receipt_.corrected = corrected;
}

void RunReceiptRecorder::WaitReturned() { Receipt_.waitReturnedMs = MsAfterTheSecond(); }

void RunReceiptRecorder::FormSubmitted() { Receipt_.submittedMs = MsAfterTheSecond(); }

void RunReceiptRecorder::PageLoaded(OrderPage state, const std::string& url) {
    AppendBounded(Receipt_.pages, ReceiptPage{static_cast<int>(state), KeptAddress(url), MsAfterTheSecond()});
}

void RunReceiptRecorder::StepReached(std::string_view step, const std::string& url) {
    AppendBounded(Receipt_.steps, ReceiptStep{std::string(step), KeptAddress(url), MsAfterTheSecond()});
}

void RunReceiptRecorder::Added() {
    // The first press of the add: the one the second is measured by; the retries are listed apart.
    if (!Receipt_.addedMs) Receipt_.addedMs = MsAfterTheSecond();
}

void RunReceiptRecorder::Retried(const std::string& reason) {
    AppendBounded(Receipt_.retryReasons, ReceiptRetry{MsAfterTheSecond(), KeptText(reason)});
}

void RunReceiptRecorder::SetOrderNumber(const std::string& number) {
    Receipt_.orderNumber = KeptText(number);
}

// Works on a copy, so the recorder itself stays as it was. An outcome other than Committed or
// Unconfirmed, such as NotCommitted, becomes Failure, and a reason passed along with a success is
// dropped.
Receipt RunReceiptRecorder::Finish(OrderOutcome outcome, std::string_view reason, int retries) const {
    Receipt receipt = Receipt_;
    receipt.result = outcome == OrderOutcome::Committed     ? ReceiptResult::Success
                     : outcome == OrderOutcome::Unconfirmed ? ReceiptResult::Unconfirmed
                                                            : ReceiptResult::Failure;
    receipt.reason = receipt.result == ReceiptResult::Success ? std::string() : std::string(reason);
    receipt.retries = retries;
    return receipt;
}

std::string RunReceiptRecorder::PageToSave(std::string_view html) const { return Password_.Masked(html); }

// Masks the bytes as the page reported them, then converts, and shortens last: cutting first could
// split a password at the limit and leave its beginning unmasked.
std::string RunReceiptRecorder::KeptAddress(std::string_view cp932) const {
    return BoundedReceiptText(Cp932ToUtf8(Password_.Masked(cp932)));
}

std::string RunReceiptRecorder::KeptText(std::string_view utf8) const {
    return BoundedReceiptText(Password_.Masked(utf8));
}

// The subtraction is done in whole microseconds and only the difference becomes a double. With
// orderTime 1000, a clock at 1,000,012,500 gives 12.5, and one at 999,998,000 gives -2.0.
double RunReceiptRecorder::MsAfterTheSecond() const {
    return static_cast<double>(WaitClock_.NowMicroseconds() - Receipt_.orderTime * 1'000'000) / 1000.0;
}

}  // namespace kiboro::order
