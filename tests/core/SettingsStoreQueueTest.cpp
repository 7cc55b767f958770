// When the main window's stores run: coalesced layout stores, the hold around the order second, the
// widest mode asked for.

#include "core/SettingsStoreQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/ManualTimer.h"

namespace kiboro::core {
namespace {

// Each row is a script of steps run against a new queue. The timer is fired by hand, so no row
// waits for real time and the moment at which moves come to rest is exact.
TEST(SettingsStoreQueueTest, CoalescesLayoutStoresAndHoldsEveryStoreWhileHeld) {
    enum class Op { Now, Quiet, Fire, Hold, Release, Flush };
    struct Step {
        Op op;
        // Only Now and Quiet pass the mode on; for the other steps the default is ignored.
        StoreMode mode = StoreMode::SettingsOnly;
    };
    using enum StoreMode;
    const Step fire{Op::Fire}, hold{Op::Hold}, release{Op::Release}, flush{Op::Flush};
    const auto now = [](StoreMode mode) { return Step{Op::Now, mode}; };
    const auto quiet = [](StoreMode mode) { return Step{Op::Quiet, mode}; };
    // Modes widen from SettingsOnly over SettingsAndLayout to FullRewrite, and a merged store
    // takes the widest. In the held row all three are asked for and the release stores one
    // FullRewrite. In the last row no Fire follows, so a flushed store has to come without the
    // timer.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<StoreMode> stored;
    } cases[] = {
        {"a store now runs at once", {now(FullRewrite)}, {FullRewrite}},
        {"moves store nothing until they rest", {quiet(SettingsAndLayout), quiet(SettingsAndLayout)}, {}},
        {"moves that rest store once",
         {quiet(SettingsAndLayout), quiet(SettingsAndLayout), quiet(SettingsAndLayout), fire},
         {SettingsAndLayout}},
        {"the start's placement then a drag: the layout",
         {quiet(SettingsOnly), quiet(SettingsAndLayout), fire},
         {SettingsAndLayout}},
        {"a store now takes the waiting layout along",
         {quiet(SettingsAndLayout), now(SettingsOnly), fire},
         {SettingsAndLayout}},
        {"a full rewrite covers the waiting layout",
         {quiet(SettingsAndLayout), now(FullRewrite), fire},
         {FullRewrite}},
        {"held: nothing, then one store of all at the release",
         {hold, now(SettingsOnly), quiet(SettingsAndLayout), fire, now(FullRewrite), release},
         {FullRewrite}},
        {"released while moves go on: stored when they rest",
         {hold, quiet(SettingsAndLayout), release, fire},
         {SettingsAndLayout}},
        {"a release with nothing asked for stores nothing", {hold, release}, {}},
        {"flush stores at once", {quiet(SettingsAndLayout), flush, fire}, {SettingsAndLayout}},
        {"flush while held waits for the release",
         {hold, quiet(SettingsAndLayout), flush, release},
         {SettingsAndLayout}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualTimer timer;
        // Declared before the queue, whose callback holds a reference to it, so it outlives the
        // queue.
        std::vector<StoreMode> stored;
        SettingsStoreQueue queue([&](StoreMode mode) { stored.push_back(mode); }, timer,
                                 std::chrono::milliseconds(300));
        for (const Step& step : c.steps) {
            switch (step.op) {
                case Op::Now:
                    queue.StoreNow(step.mode);
                    break;
                case Op::Quiet:
                    queue.StoreWhenQuiet(step.mode);
                    // The delay must be set by a request made during a hold too, as in the rows
                    // that begin with hold.
                    EXPECT_EQ(timer.Delay, std::chrono::milliseconds(300));
                    break;
                case Op::Fire:
                    // A Fire after the waiting store has run must add nothing: quiet, flush, fire
                    // expects one entry, not two.
                    timer.Fire();
                    break;
                case Op::Hold:
                    queue.Hold();
                    break;
                case Op::Release:
                    queue.Release();
                    break;
                case Op::Flush:
                    queue.Flush();
                    break;
            }
        }
        // The whole list is compared, so an extra store, a missing one or a wrong mode fails the
        // row.
        EXPECT_EQ(stored, c.stored);
    }
}

}  // namespace
}  // namespace kiboro::core
