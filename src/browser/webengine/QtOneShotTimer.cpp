#include "browser/webengine/QtOneShotTimer.h"

namespace kiboro {

QtOneShotTimer::QtOneShotTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Taken out first: the callback may restart or destroy what owns this timer.
        std::function<void()> callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) callback();
    });
}

void QtOneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    callback_ = std::move(onTimeout);
    timer_.start(delay);
}

void QtOneShotTimer::Stop() {
    timer_.stop();
    callback_ = nullptr;
}

}  // namespace kiboro
