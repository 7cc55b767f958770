#pragma once
// A SecondWait that tells a watcher when each wait begins and how it ended, around the wait it
// owns. The order window watches its view's wait this way without the view knowing.

#include <cstdint>
#include <memory>
#include <utility>

#include "order/SecondWait.h"

namespace kiboro::order {

class SecondWaitWatcher {
  public:
    virtual ~SecondWaitWatcher() = default;
    virtual void WaitBegins() = 0;
    // reached: the order second has come (the caller submits next); false: the wait was aborted.
    virtual void WaitEnded(bool reached) = 0;
};

class WatchedSecondWait final : public SecondWait {
  public:
    WatchedSecondWait(std::unique_ptr<SecondWait> inner, SecondWaitWatcher& watcher)
        : Inner_(std::move(inner)), Watcher_(watcher) {}

    bool WaitUntil(std::int64_t orderTime, const LeadAction& lead) override {
        Watcher_.WaitBegins();
        const bool reached = Inner_->WaitUntil(orderTime, lead);
        Watcher_.WaitEnded(reached);
        return reached;
    }
    void Abort() override { Inner_->Abort(); }

  private:
    std::unique_ptr<SecondWait> Inner_;
    SecondWaitWatcher& Watcher_;
};

}  // namespace kiboro::order
