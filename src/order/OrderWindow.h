#pragma once
// What the order view reports to the window that runs it.

#include <string>

namespace kiboro::order {

class OrderWindow {
  public:
    virtual ~OrderWindow() = default;
    // The outcome: 0 the order was committed, 1 it was not. The view may be deep inside a page
    // event when it reports, so the window must act on it later (queued), never inside this call.
    virtual void PostOrderResult(int result) = 0;
    // The page state the flow expects next has become state (1 item page .. 6 completion).
    virtual void OnPageState(int state) { (void)state; }
};

}  // namespace kiboro::order

namespace kiboro::order {

// Progress of one order run, for the headless runner's event lines. Default: nothing.
class OrderRunEvents {
  public:
    virtual ~OrderRunEvents() = default;
    virtual void OrderWindowStarted(const std::string& startAddress) { (void)startAddress; }
    virtual void PageStateReached(int state) { (void)state; }
};

}  // namespace kiboro::order
