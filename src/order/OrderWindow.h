#pragma once
// What the order view reports to the window that runs it: the page it expects next and, once, the
// outcome.

#include <optional>
#include <string>
#include <string_view>

#include "core/OrderHandOver.h"
#include "core/Receipt.h"
#include "order/AppPageOrder.h"

namespace kiboro::order {

// The page the order flow expects next; the numbers are the page states of the order log
// ("page=N") and of the headless runner's lines.
enum class OrderPage : int {
    ItemPage = 1,
    Basket = 2,
    Login = 3,
    DeliveryPayment = 4,
    Confirmation = 5,
    Completion = 6,
};

// "item page", "basket", "login", "delivery and payment", "confirmation", "completion".
std::string_view PageName(OrderPage page);

class OrderWindow {
  public:
    virtual ~OrderWindow() = default;
    // The view may be deep inside a page event when it reports the outcome, so the window must act
    // on it later (queued), never inside this call.
    virtual void PostOrderResult(core::OrderOutcome result) = 0;
    // The page the flow expects next has become page.
    virtual void OnPageState(OrderPage page) { (void)page; }
    // A page completed at url while the flow expected state; its step runs next.
    virtual void OnPageLoaded(OrderPage state, const std::string& url) {
        (void)state;
        (void)url;
    }
    // The item form went out, right after the wait for the order second.
    virtual void OnFormSubmitted() {}
};

}  // namespace kiboro::order

namespace kiboro::order {

// A PC clock further than this from the time server's, either way, is worth a warning: the order
// goes out that much off the marketplace's second unless the clock correction is on.
inline constexpr double kClockWarningSeconds = 0.2;

// Progress of one order run, for the headless runner's event lines and the main window. Default:
// nothing.
class OrderRunEvents {
  public:
    virtual ~OrderRunEvents() = default;
    virtual void OrderWindowStarted(const std::string& startAddress) { (void)startAddress; }
    virtual void PageStateReached(OrderPage page) { (void)page; }
    // An order on today's pages reached step.
    virtual void AppStepReached(AppStep step) { (void)step; }
    // An order on today's pages met a page it does not know and was left to the person in its
    // window (reason: why, UTF-8).
    virtual void OrderHandedToPerson(const core::OrderItem& order, const std::string& reason) {
        (void)order;
        (void)reason;
    }
    // The PC's clock as the run goes by it: measured ahead by the scheduler with the clock
    // correction, else as the window started. corrected: the order waits by the time server's
    // clock. problem: why there is no measurement, or why its offset is refused (see ReadClock).
    virtual void ClockChecked(const std::optional<core::ReceiptClock>& clock, bool corrected,
                              const std::string& problem) {
        (void)clock;
        (void)corrected;
        (void)problem;
    }
};

}  // namespace kiboro::order
