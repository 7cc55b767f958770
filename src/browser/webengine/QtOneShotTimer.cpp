#include "browser/webengine/QtOneShotTimer.h"

namespace kiboro {

QtOneShotTimer::QtOneShotTimer() {
    Timer_.setSingleShot(true);
    QObject::connect(&Timer_, &QTimer::timeout, [this] {
        // Taken out first: the callback may restart or destroy what owns this timer.
        std::function<void()> callback = std::move(Callback_);
        Callback_ = nullptr;
        if (callback) callback();
    });
}

void QtOneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    Callback_ = std::move(onTimeout);
    Timer_.start(delay);
}

void QtOneShotTimer::Stop() {
    Timer_.stop();
    Callback_ = nullptr;
}

}  // namespace kiboro
