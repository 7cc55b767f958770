#pragma once
// What an order run's receipt says, written down as the run goes: the clock measurement, when the
// wait for the order second returned and the item form went, each page reached, and the end.
// Times are read from the clock the wait uses, in milliseconds after the order second (negative
// before it).

#include <optional>
#include <string>
#include <string_view>

#include "core/OrderHandOver.h"
#include "core/Receipt.h"
#include "order/OrderWindow.h"
#include "order/PreciseClock.h"
#include "text/SecretMask.h"

namespace kiboro::order {

class RunReceiptRecorder {
  public:
    // Both must outlive the recorder.
    RunReceiptRecorder(const core::OrderHandOver& handOver, const PreciseClock& waitClock);

    // The measurement of the PC's clock (nullopt: it failed), and whether the wait goes by it.
    void SetClock(std::optional<core::ReceiptClock> clock, bool corrected);
    void WaitReturned();
    void FormSubmitted();
    // url: as the page reports it (CP932). The receipt keeps at most kReceiptPagesKept pages (past
    // that, the newest replaces the last kept) and of each address its first kReceiptPageUrlBytes
    // bytes, so that it always reads back.
    void PageLoaded(OrderPage state, const std::string& url);

    // A run on today's pages: its named states (url as the page reports it, CP932), the add and the
    // final press, each add tried again and why (UTF-8), a person taking the window over, and the
    // completion's order number (UTF-8). Steps and retries are kept as pages are, and every text as
    // an address is: the password hidden, at most kReceiptPageUrlBytes bytes.
    void SetDesign(core::ReceiptDesign design) { Receipt_.design = design; }
    void StepReached(std::string_view step, const std::string& url);
    void Added();
    void FinalPressed() { Receipt_.finalPressedMs = MsAfterTheSecond(); }
    void Retried(const std::string& reason);
    void PersonTookOver() { Receipt_.personTookOver = true; }
    void SetOrderNumber(const std::string& number);

    // The receipt of the run as it ended; reason is empty on success. Unconfirmed ends the receipt
    // unconfirmed: the final button was pressed and no completion seen.
    core::Receipt Finish(core::OrderOutcome outcome, std::string_view reason, int retries) const;

    // html, a page of the run to be saved beside its receipt, with the account password hidden in
    // every form the page may hold it in. The addresses of the pages are kept so as well.
    std::string PageToSave(std::string_view html) const;

  private:
    double MsAfterTheSecond() const;
    // A page's address (CP932), or a text of the page already in UTF-8, as the receipt keeps it.
    std::string KeptAddress(std::string_view cp932) const;
    std::string KeptText(std::string_view utf8) const;

    const PreciseClock& WaitClock_;
    SecretMask Password_;
    core::Receipt Receipt_;
};

}  // namespace kiboro::order
