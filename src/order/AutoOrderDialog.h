#pragma once
// CAutoOrderDialog: the window in which one due order runs. It hosts the order view's browser over
// its client area, starts the flow at the (affiliate-wrapped) item address, limits the run to 50
// seconds and ends with one outcome in OrderResult: 0 committed, 1 not. It stays hidden for the
// whole run unless ShowOrderWindow is set. Enter and Escape do nothing; closing it is a failure.
//
// The nested event loops of an order run: this window's modal run; inside it, a page action's wait for the
// renderer's answer (WebEnginePage) and the item step's wait for the order second (PreciseSecondWait). They
// keep the page steps plain sequential logic over the browser seam, with timers, the scheduler and the other
// windows going on meanwhile; each guards against re-entry (the view holds page events that arrive inside
// them).
//
// The view may be inside either wait when the limit or a close ends the run: the view is then
// stopped, both waits return, and the browser is destroyed only with the dialog, after the modal
// run has returned and no page event is on the stack any more.
//
// An order on today's pages (Design app) runs instead as an order::AppPageOrder, in the context's
// signed-in profile: sequential steps over the same page and wait, started from the modal run.
// Trusted input reaches only a view that was shown, so without ShowOrderWindow its window is
// shown off screen (never mapped). With a person at the screen and HandOverToPerson, a page the
// run does not know brings the window to the front as it stands, tells the events, and leaves it
// to the person for up to personLimitMs beyond the time limit: the completion page seen ends it as
// committed, a close as failed. Once the final button was pressed, no end is a plain failure.
//
// The window owns the view's wait for the order second and tells the context's secondListener when
// that wait begins and when the form it releases has been sent (its answer has loaded), so others
// can keep slow work off the thread meanwhile.
//
// With ClockCorrection the window goes by the measurement the scheduler handed over, by which the
// order fell due: the wait for the second goes by the time server's clock when its offset is
// applied, so the time limit, which runs from the window's start, ends some 20 seconds after the
// second by the same clock. Otherwise, or when the scheduler measured nothing, the window measures
// the PC's clock as it starts, on a thread of its own (bounded, never delaying the run), for the
// receipt and the warnings only. Each run ends with a receipt (see core/Receipt.h), saved in the
// context's receipt folder, with the page as it stood on a failure (password values removed).

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/webengine/QtOneShotTimer.h"
#include "core/AppSettings.h"
#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "core/OrderScheduler.h"
#include "order/AppPageOrder.h"
#include "order/OrderSecondListener.h"
#include "order/OrderWindow.h"
#include "order/PreciseClock.h"
#include "order/RunReceiptRecorder.h"
#include "order/WatchedSecondWait.h"

namespace kiboro {

class CAutoOrderView;
namespace browser {
class WebEnginePage;
}
namespace net {
class BackgroundClockMeasurement;
}

// What every order window of a run shares.
struct OrderWindowContext {
    core::Endpoints endpoints;
    std::filesystem::path logPath;               // the order log (see order::OrderLogPath)
    const order::PreciseClock* clock = nullptr;  // nullptr: the system clock
    int timeLimitMs = 50'000;                    // tests shorten it
    order::OrderRunEvents* events = nullptr;
    order::OrderSecondListener* secondListener = nullptr;  // told of the stretch around the order second
    std::filesystem::path receiptFolder;  // where receipts are saved (ReceiptFolder); empty: nowhere
    // The signed-in browser profile that orders on today's pages run in, made when first asked for
    // (not owned); empty, or nullptr: such an order cannot run.
    std::function<QWebEngineProfile*()> signedInProfile;
    // A person is at the screen (the desktop application): with HandOverToPerson, an order on
    // today's pages that meets a page it does not know is left to them in its window.
    bool personAtScreen = false;
    int personLimitMs = 180'000;  // how long beyond the time limit the person has the window
};

// The inputs (Order, UserID, Password, ShowOrderWindow, UseQuickOrder, PaymentNo, DeliveryNo,
// WindowRect) are the hand-over's, which the window and its view read where the caller keeps it;
// WindowRect starts as the hand-over's and is the window's screen rectangle after its last move or
// resize.
class CAutoOrderDialog final : public QDialog,
                               private order::OrderWindow,
                               private order::SecondWaitWatcher,
                               private order::AppRunWatcher,
                               private order::RunDeadline {
    Q_OBJECT

  public:
    // handOver must outlive the window.
    CAutoOrderDialog(OrderWindowContext context, const core::OrderHandOver& handOver);
    ~CAutoOrderDialog() override;

    const core::OrderHandOver& HandOver;

    // Own state.
    core::Rect WindowRect;
    bool TrackPosition = false;
    core::OrderOutcome OrderResult = core::OrderOutcome::NotCommitted;
    // The run's receipt once it has ended (as saved, when the context has a receipt folder).
    std::optional<core::Receipt> RunReceipt;

    // Starts the order and runs the window modally; returns OrderResult when the run has ended.
    core::OrderOutcome DoModal();
    // Ends the run as a failure ("stopped"), as closing the window does. Safe at any time during
    // the run.
    void Cancel() { EndWith(core::OrderOutcome::NotCommitted, kStoppedReason); }

    // The receipt's reasons for a run that ended without committing.
    static constexpr std::string_view kTimeLimitReason = "time limit";
    static constexpr std::string_view kRetryLimitReason = "retry limit";
    static constexpr std::string_view kClosedReason = "closed";
    static constexpr std::string_view kStoppedReason = "stopped";
    static constexpr std::string_view kNoProfileReason = "no signed-in browser profile";
    // A run handed to the person that ended without a completion seen: its outcome is not known.
    static constexpr std::string_view kAfterPersonReason = "no result seen after the hand-over";

    // The address the flow started at: AffiliateRedirectUrl + the encoded item address, or the
    // item address itself when there is no affiliate address.
    static std::string StartAddress(const core::Endpoints& endpoints, const std::string& itemUrl);

    CAutoOrderView* View() const { return View_.get(); }

  signals:
    // The view exists and the flow has started (tests drive the window from here).
    void Started();

  public slots:
    void accept() override {}  // Enter: the window stays open
    void reject() override { EndWith(core::OrderOutcome::NotCommitted, kClosedReason); }

  public:
    void setVisible(bool visible) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PostOrderResult(core::OrderOutcome result) override;
    void OnPageState(order::OrderPage page) override;
    void OnPageLoaded(order::OrderPage state, const std::string& url) override;
    void OnFormSubmitted() override;
    void EndWith(core::OrderOutcome result, std::string_view reason);
    // The window's own clock measurement, once it has ended.
    void TakeClockMeasurement();
    // Takes reading into the receipt and tells the events; with correct and the offset applied, it
    // moves the wait's clock and the receipt's.
    void UseClockReading(const core::ClockReading& reading, bool correct);
    // The run's receipt, saved with the page as it stands when the run failed.
    void FinishReceipt();
    void Track();
    // order::SecondWaitWatcher
    void WaitBegins() override;
    void WaitEnded(bool reached) override;
    void PassOrderSecond();
    // Today's pages: the run in the signed-in profile, and its end.
    bool IsAppOrder() const { return HandOver.Order.Design == core::PageDesign::App; }
    void RunAppOrder(const std::string& start);
    void EndAppRun(const order::AppRunEnd& end);
    // Shows the window on screen with the page as it stands and leaves it to the person.
    void HandToPerson(const std::string& reason);
    // order::AppRunWatcher
    void OnAppStep(order::AppStep step, const std::string& url) override;
    void OnAddRetry(const std::string& reason) override;
    // order::RunDeadline: the time limit.
    int LeftMs() const override;
    void ExtendTo(int ms) override;

    OrderWindowContext Context_;
    order::SystemPreciseClock SystemClock_;
    order::OffsetClock WaitClock_;  // the clock the wait goes by: the PC's, or the time server's
    // The receipt's times: the system clock moved as the wait's clock is, the same clock as the
    // wait's unless the context gives the wait a clock of its own (tests watch the wait's reads).
    order::OffsetClock ReceiptClock_;
    order::RunReceiptRecorder Recorder_;
    std::shared_ptr<net::BackgroundClockMeasurement> Clock_;  // the window's own measurement
    bool ClockTaken_ = false;
    QTimer ClockPoll_;
    std::string EndReason_;
    QTimer LimitTimer_;
    bool Ended_ = false;
    QEventLoop* Loop_ = nullptr;
    bool InOrderSecond_ = false;      // between the listener's OrderSecondAhead and OrderSecondPassed
    bool SubmissionLoading_ = false;  // the wait reached the second: the submitted form's page loads
    // Destroyed in reverse: the view before the wait, the timer and the page it uses.
    std::unique_ptr<browser::WebEnginePage> Page_;
    std::unique_ptr<order::WatchedSecondWait> Wait_;
    QtOneShotTimer RestartTimer_;
    std::unique_ptr<CAutoOrderView> View_;
    std::unique_ptr<order::AppPageOrder> AppRun_;
    bool WithPerson_ = false;  // the window was handed to the person
    int AppRetries_ = 0;       // adds tried again
};

}  // namespace kiboro
