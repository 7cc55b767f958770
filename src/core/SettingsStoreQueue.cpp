#include "core/SettingsStoreQueue.h"

#include <utility>

namespace kiboro::core {
namespace {

// How much of the file a mode writes; a wider mode does everything a narrower one does.
int Width(StoreMode mode) {
    switch (mode) {
        case StoreMode::SettingsOnly:
            return 0;
        case StoreMode::SettingsAndLayout:
            return 1;
        case StoreMode::FullRewrite:
            return 2;
    }
    return 2;
}

}  // namespace

SettingsStoreQueue::SettingsStoreQueue(StoreFunction store, OneShotTimer& quietTimer,
                                       std::chrono::milliseconds quietDelay)
    : Store_(std::move(store)), QuietTimer_(quietTimer), QuietDelay_(quietDelay) {}

SettingsStoreQueue::~SettingsStoreQueue() { QuietTimer_.Stop(); }

void SettingsStoreQueue::Add(StoreMode mode) {
    if (!Waiting_ || Width(mode) > Width(*Waiting_)) Waiting_ = mode;
}

void SettingsStoreQueue::StoreNow(StoreMode mode) {
    Add(mode);
    if (Held()) return;
    // Whatever layout store was waiting for quiet is written by this one.
    QuietTimer_.Stop();
    QuietTimerArmed_ = false;
    Run();
}

void SettingsStoreQueue::StoreWhenQuiet(StoreMode mode) {
    Add(mode);
    QuietTimerArmed_ = true;
    QuietTimer_.Start(QuietDelay_, [this] {
        QuietTimerArmed_ = false;
        if (!Held()) Run();
    });
}

void SettingsStoreQueue::Flush() {
    QuietTimer_.Stop();
    QuietTimerArmed_ = false;
    if (!Held()) Run();
}

void SettingsStoreQueue::Hold() { ++Holds_; }

void SettingsStoreQueue::Release() {
    if (Holds_ == 0) return;
    if (--Holds_ == 0 && !QuietTimerArmed_) Run();
}

void SettingsStoreQueue::Run() {
    if (!Waiting_) return;
    const StoreMode mode = *std::exchange(Waiting_, std::nullopt);
    Store_(mode);
}

}  // namespace kiboro::core
