#include "order/RunReceiptRecorder.h"

#include "text/Cp932.h"

namespace kiboro::order {

RunReceiptRecorder::RunReceiptRecorder(const OrderHandOver& handOver, const PreciseClock& waitClock)
    : WaitClock_(waitClock), Password_(handOver.Password) {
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
    std::string utf8 = Cp932ToUtf8(Password_.Masked(url));
    if (utf8.size() > kReceiptPageUrlBytes) {
        // Cut before a character, never inside one.
        std::size_t end = kReceiptPageUrlBytes;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        utf8.resize(end);
    }
    ReceiptPage page{static_cast<int>(state), std::move(utf8), MsAfterTheSecond()};
    // A run that never ends its restarts keeps its first pages and, in the last place, its newest.
    if (Receipt_.pages.size() == kReceiptPagesKept) {
        Receipt_.pages.back() = std::move(page);
    } else {
        Receipt_.pages.push_back(std::move(page));
    }
}

Receipt RunReceiptRecorder::Finish(OrderOutcome outcome, std::string_view reason, int retries) const {
    Receipt receipt = Receipt_;
    receipt.success = outcome == OrderOutcome::Committed;
    receipt.reason = receipt.success ? std::string() : std::string(reason);
    receipt.retries = retries;
    return receipt;
}

std::string RunReceiptRecorder::PageToSave(std::string_view html) const { return Password_.Masked(html); }

double RunReceiptRecorder::MsAfterTheSecond() const {
    return static_cast<double>(WaitClock_.NowMicroseconds() - Receipt_.orderTime * 1'000'000) / 1000.0;
}

}  // namespace kiboro::order
