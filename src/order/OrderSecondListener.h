#pragma once
// Told when an order begins to wait for its order second and when its submission has been made, so
// that work which can stall the thread for a while (a settings store's flush to disk) keeps out of
// that stretch. Calls come in pairs: OrderSecondAhead, then OrderSecondPassed.

namespace kiboro::order {

class OrderSecondListener {
  public:
    virtual ~OrderSecondListener() = default;
    // The order waits for its second from now on.
    virtual void OrderSecondAhead() = 0;
    // The submission has been made and its answer has loaded, or no submission will be made (the
    // wait was cut short, the run ended).
    virtual void OrderSecondPassed() = 0;
};

}  // namespace kiboro::order
