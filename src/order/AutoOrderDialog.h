#pragma once
// CAutoOrderDialog: the window in which one due order runs. It hosts the order view's browser over
// its client area, starts the flow at the (affiliate-wrapped) item address, limits the run to 50
// seconds and ends with one outcome in OrderResult: 0 committed, 1 not. It stays hidden for the
// whole run unless ShowOrderWindow is set. Enter and Escape do nothing; closing it is a failure.
//
// The view may be waiting for the order second (a nested event loop inside a page event) when the
// limit or a close ends the run: the view is then stopped, the wait returns, and the browser is
// destroyed only with the dialog, after the modal run has returned and no page event is on the
// stack any more.
//
// The window owns the view's wait for the order second and tells the context's secondListener when
// that wait begins and when the form it releases has been sent (its answer has loaded), so others
// can keep slow work off the thread meanwhile.

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/webengine/QtOneShotTimer.h"
#include "core/AppSettings.h"
#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "core/OrderScheduler.h"
#include "order/OrderSecondListener.h"
#include "order/OrderWindow.h"
#include "order/PreciseClock.h"
#include "order/WatchedSecondWait.h"

namespace kiboro {

class CAutoOrderView;
namespace browser {
class WebEnginePage;
}

// What every order window of a run shares.
struct OrderWindowContext {
    Endpoints endpoints;
    std::filesystem::path logPath;               // the order log (see order::OrderLogPath)
    const order::PreciseClock* clock = nullptr;  // nullptr: the system clock
    int timeLimitMs = 50'000;                    // tests shorten it
    order::OrderRunEvents* events = nullptr;
    order::OrderSecondListener* secondListener = nullptr;  // told of the stretch around the order second
};

// The inputs (Order, UserID, Password, ShowOrderWindow, UseQuickOrder, PaymentNo, DeliveryNo,
// WindowRect) are the hand-over's, which the window and its view read where the caller keeps it;
// WindowRect starts as the hand-over's and is the window's screen rectangle after its last move or
// resize.
class CAutoOrderDialog final : public QDialog, private order::OrderWindow, private order::SecondWaitWatcher {
    Q_OBJECT

  public:
    // handOver must outlive the window.
    CAutoOrderDialog(OrderWindowContext context, const order::OrderHandOver& handOver);
    ~CAutoOrderDialog() override;

    const order::OrderHandOver& HandOver;

    // Own state.
    Rect WindowRect;
    bool TrackPosition = false;
    order::OrderOutcome OrderResult = order::OrderOutcome::NotCommitted;

    // Starts the order and runs the window modally; returns OrderResult when the run has ended.
    order::OrderOutcome DoModal();
    // Ends the run as a failure, as closing the window does. Safe at any time during the run.
    void Cancel() { EndWith(order::OrderOutcome::NotCommitted); }

    // The address the flow started at: AffiliateRedirectUrl + the encoded item address, or the
    // item address itself when there is no affiliate address.
    static std::string StartAddress(const Endpoints& endpoints, const std::string& itemUrl);

    CAutoOrderView* View() const { return View_.get(); }

  signals:
    // The view exists and the flow has started (tests drive the window from here).
    void Started();

  public slots:
    void accept() override {}  // Enter: the window stays open
    void reject() override { EndWith(order::OrderOutcome::NotCommitted); }

  public:
    void setVisible(bool visible) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PostOrderResult(order::OrderOutcome result) override;
    void OnPageState(order::OrderPage page) override;
    void EndWith(order::OrderOutcome result);
    void Track();
    // order::SecondWaitWatcher
    void WaitBegins() override;
    void WaitEnded(bool reached) override;
    void PassOrderSecond();

    OrderWindowContext Context_;
    order::SystemPreciseClock SystemClock_;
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
};

}  // namespace kiboro
