// The order window on the real event loop and QtWebEngine offscreen: visibility, keys, closing, the
// rectangle, the start address, the second listener and the time limit.

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "OrderE2eSupport.h"
#include "order/AutoOrderDialog.h"
#include "order/AutoOrderView.h"
#include "order/OrderSecondListener.h"
#include "support/WaitSignallingClock.h"

namespace kiboro::test {
namespace {

TEST(AutoOrderDialogAddress, WrapsTheItemAddressOnlyWhenThereIsAnAffiliateAddress) {
    core::Endpoints endpoints;
    EXPECT_EQ(CAutoOrderDialog::StartAddress(endpoints, "http://item.localhost:8123/a/b/"),
              "http://item.localhost:8123/a/b/");
    endpoints.AffiliateRedirectUrl = "http://affiliate.localhost:8123/?url=";
    EXPECT_EQ(CAutoOrderDialog::StartAddress(endpoints, "http://item.localhost:8123/a/b/"),
              "http://affiliate.localhost:8123/?url=http%3A%2F%2Fitem.localhost%3A8123%2Fa%2Fb%2F");
}

class AutoOrderDialogTest : public OrderE2eBase {
  protected:
    // A window whose order waits an hour for its second (unless told otherwise), so the test acts
    // while the view waits.
    std::unique_ptr<CAutoOrderDialog> MakeDialog(int showWindow, int timeLimitMs = 50'000,
                                                 int secondsAhead = 3600,
                                                 order::OrderSecondListener* secondListener = nullptr) {
        OrderWindowContext context;
        context.endpoints = Endpoints_;
        context.logPath = Dir_ / "kiboro.log";
        context.clock = &Clock_;
        context.timeLimitMs = timeLimitMs;
        context.secondListener = secondListener;
        HandOver_.Order = Order("item", "/sim-shop/units-item/", "10000002", secondsAhead);
        HandOver_.Settings.UserID = "test-user";
        HandOver_.Settings.Password = "test-pass";
        HandOver_.Settings.ShowOrderWindow = showWindow;
        return std::make_unique<CAutoOrderDialog>(context, HandOver_);
    }
    // Runs the dialog; act runs inside the wait for the order second.
    core::OrderOutcome RunWhileWaiting(CAutoOrderDialog& dialog, std::function<void()> act) {
        Clock_.onFirstRead = [&dialog, act = std::move(act)] {
            EXPECT_EQ(dialog.View()->PageState(), order::OrderPage::ItemPage);
            act();
        };
        return dialog.DoModal();
    }

    WaitSignallingClock Clock_;
    core::OrderHandOver HandOver_;
};

TEST_F(AutoOrderDialogTest, HiddenWindowNeverShowsAndClosingDuringTheWaitFails) {
    auto dialog = MakeDialog(0);
    bool everVisible = false;
    const core::OrderOutcome result = RunWhileWaiting(*dialog, [&] {
        everVisible = dialog->isVisible();
        dialog->setGeometry(10, 10, 300, 200);
        dialog->show();
        everVisible = everVisible || dialog->isVisible();
        dialog->close();
    });
    EXPECT_EQ(result, core::OrderOutcome::NotCommitted);
    EXPECT_FALSE(everVisible);
    EXPECT_TRUE(BasketForms().empty()) << "nothing may be submitted after the window ended";
}

TEST_F(AutoOrderDialogTest, EnterAndEscapeDoNothingInAVisibleWindow) {
    auto dialog = MakeDialog(1);
    bool runningAfterKeys = false;
    const core::OrderOutcome result = RunWhileWaiting(*dialog, [&] {
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QTest::keyClick(dialog.get(), Qt::Key_Enter);
        runningAfterKeys = dialog->isVisible() && dialog->OrderResult == core::OrderOutcome::NotCommitted;
        dialog->Cancel();
    });
    EXPECT_TRUE(runningAfterKeys);
    EXPECT_EQ(result, core::OrderOutcome::NotCommitted);
}

TEST_F(AutoOrderDialogTest, RectangleIsPlacedFromTheStoredOneAndTrackedAfterTheStart) {
    auto dialog = MakeDialog(1);
    dialog->WindowRect = core::Rect{40, 50, 540, 450};
    QRect placed;
    const core::OrderOutcome result = RunWhileWaiting(*dialog, [&] {
        placed = dialog->geometry();
        dialog->setGeometry(70, 80, 400, 300);
        dialog->Cancel();
    });
    EXPECT_EQ(result, core::OrderOutcome::NotCommitted);
    EXPECT_EQ(placed, QRect(40, 50, 500, 400));
    EXPECT_EQ(dialog->WindowRect, (core::Rect{70, 80, 470, 380}));
}

// Records what it hears, with the basket forms the marketplace had received by then.
struct RecordingSecondListener final : order::OrderSecondListener {
    std::function<std::size_t()> basketForms;
    std::vector<std::string> heard;
    void OrderSecondAhead() override { heard.push_back("ahead " + std::to_string(basketForms())); }
    void OrderSecondPassed() override { heard.push_back("passed " + std::to_string(basketForms())); }
};

TEST_F(AutoOrderDialogTest, TheSecondListenerHearsOfTheWaitAndOfTheFormOnceSent) {
    const struct {
        const char* name;
        int secondsAhead;
        bool closeInTheWait;
        core::OrderOutcome result;
        std::vector<std::string> heard;
    } cases[] = {
        {"submitted at the second",
         2,
         false,
         core::OrderOutcome::Committed,
         {"ahead 0", "waiting", "passed 1"}},
        {"closed during the wait",
         3600,
         true,
         core::OrderOutcome::NotCommitted,
         {"ahead 0", "waiting", "passed 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSecondListener listener;
        listener.basketForms = [this, before = BasketForms().size()] {
            return BasketForms().size() - before;
        };
        auto dialog = MakeDialog(0, 50'000, c.secondsAhead, &listener);
        const core::OrderOutcome result = RunWhileWaiting(*dialog, [&] {
            listener.heard.push_back("waiting");
            if (c.closeInTheWait) dialog->close();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(listener.heard, c.heard);
    }
}

TEST_F(AutoOrderDialogTest, TimeLimitEndsTheWaitAsAFailure) {
    auto dialog = MakeDialog(0, 3000);
    bool waited = false;
    Clock_.onFirstRead = [&] { waited = true; };
    EXPECT_EQ(dialog->DoModal(), core::OrderOutcome::NotCommitted);
    EXPECT_TRUE(waited);
    EXPECT_EQ(dialog->View()->PageState(), order::OrderPage::ItemPage);
    EXPECT_TRUE(BasketForms().empty());
}

}  // namespace
}  // namespace kiboro::test
