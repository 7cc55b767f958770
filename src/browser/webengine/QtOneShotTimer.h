#pragma once

#include <QTimer>
#include <functional>

#include "core/OneShotTimer.h"

namespace kiboro {

// OneShotTimer on a QTimer of the calling thread's event loop.
class QtOneShotTimer final : public core::OneShotTimer {
  public:
    QtOneShotTimer();
    void Start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override;
    void Stop() override;

  private:
    QTimer Timer_;
    std::function<void()> Callback_;
};

}  // namespace kiboro
