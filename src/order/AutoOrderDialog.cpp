#include "order/AutoOrderDialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <cmath>

#include "browser/webengine/WebEnginePage.h"
#include "core/OrderScheduler.h"
#include "net/BackgroundClockMeasurement.h"
#include "order/AutoOrderView.h"
#include "order/PreciseSecondWait.h"
#include "qt/QtText.h"
#include "text/UrlEncode.h"

namespace kiboro {

namespace {
// The template's 451 x 258 dialog units in "MS Shell Dlg" 8 pt, in pixels.
constexpr int kTemplateWidth = 677;
constexpr int kTemplateHeight = 419;
constexpr int kClockPollMs = 20;
}  // namespace

CAutoOrderDialog::CAutoOrderDialog(OrderWindowContext context, const core::OrderHandOver& handOver)
    : QDialog(nullptr),
      HandOver(handOver),
      WindowRect(handOver.Settings.OrderWindowRect),
      Context_(std::move(context)),
      WaitClock_(Context_.clock ? *Context_.clock : SystemClock_),
      ReceiptClock_(SystemClock_),
      Recorder_(handOver, ReceiptClock_) {
    setWindowTitle(ToQString(core::kStatusOrder));  // 自動注文
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(kTemplateWidth, kTemplateHeight);
    LimitTimer_.setSingleShot(true);
    connect(&LimitTimer_, &QTimer::timeout, this,
            [this] { EndWith(core::OrderOutcome::NotCommitted, kTimeLimitReason); });
    ClockPoll_.setInterval(kClockPollMs);
    connect(&ClockPoll_, &QTimer::timeout, this, [this] { TakeClockMeasurement(); });
}

CAutoOrderDialog::~CAutoOrderDialog() {
    LimitTimer_.stop();
    if (View_) View_->Stop();
    View_.reset();
    PassOrderSecond();
}

std::string CAutoOrderDialog::StartAddress(const core::Endpoints& endpoints, const std::string& itemUrl) {
    if (endpoints.AffiliateRedirectUrl.empty()) return itemUrl;
    return endpoints.AffiliateRedirectUrl + CURLEncode().Encode(itemUrl);
}

core::OrderOutcome CAutoOrderDialog::DoModal() {
    if (Ended_) return OrderResult;  // cancelled before it started
    if (WindowRect.Right != WindowRect.Left || WindowRect.Bottom != WindowRect.Top) {
        setGeometry(WindowRect.Left, WindowRect.Top, WindowRect.Right - WindowRect.Left,
                    WindowRect.Bottom - WindowRect.Top);
    }

    const bool handedOver = HandOver.Settings.ClockCorrection != 0 && HandOver.MeasuredClock;
    if (!handedOver && !Context_.endpoints.TimeServer.empty()) {
        Clock_ = net::BackgroundClockMeasurement::Start(Context_.endpoints.TimeServer);
        ClockPoll_.start();
    }

    QWebEngineProfile* const profile =
        IsAppOrder() && Context_.signedInProfile ? Context_.signedInProfile() : nullptr;
    if (IsAppOrder() && !profile) {
        EndWith(core::OrderOutcome::NotCommitted, kNoProfileReason);
        FinishReceipt();
        return OrderResult;
    }
    browser::WebEnginePageOptions options;
    if (IsAppOrder()) {
        options.profile = profile;  // with the profile's own user agent
    } else {
        options.userAgent = browser::kOrderViewUserAgent;
    }
    options.withView = true;
    Page_ = std::make_unique<browser::WebEnginePage>(options);
    Wait_ = std::make_unique<order::WatchedSecondWait>(std::make_unique<order::PreciseSecondWait>(WaitClock_),
                                                       static_cast<order::SecondWaitWatcher&>(*this));
    if (QWebEngineView* view = Page_->view()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->show();
        connect(view, &QWebEngineView::loadFinished, this, [this] {
            if (SubmissionLoading_) PassOrderSecond();
        });
    }

    const std::string start = StartAddress(Context_.endpoints, HandOver.Order.URL);
    if (Context_.events) Context_.events->OrderWindowStarted(start);
    if (handedOver) UseClockReading(*HandOver.MeasuredClock, true);
    if (IsAppOrder()) {
        AppRun_ = std::make_unique<order::AppPageOrder>(
            HandOver, *Page_, *Wait_,
            order::AppOrderOptions{Context_.endpoints, static_cast<order::AppRunWatcher*>(this),
                                   static_cast<order::RunDeadline*>(this)});
        Recorder_.SetDesign(core::ReceiptDesign::App);
        // Its steps wait inside the modal run.
        QTimer::singleShot(0, this, [this, start] { RunAppOrder(start); });
        if (HandOver.Settings.ShowOrderWindow == 0) setAttribute(Qt::WA_DontShowOnScreen);
    } else {
        View_ = std::make_unique<CAutoOrderView>(
            HandOver, *Page_, *Wait_, RestartTimer_,
            OrderViewOptions{Context_.endpoints, Context_.logPath, static_cast<order::OrderWindow*>(this)});
        View_->StartFlow(start);
    }
    LimitTimer_.start(Context_.timeLimitMs);
    emit Started();
    if (!Ended_) {
        // The modal run. Not QDialog::exec: a dialog that is never shown must run and end the same.
        setWindowModality(Qt::ApplicationModal);
        show();  // unless ShowOrderWindow is 0, see setVisible
        // The first show delivers the move and resize of the placement above: the window's own,
        // not a place the user chose. Only what comes after it is tracked.
        TrackPosition = true;
        QEventLoop loop;
        Loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        Loop_ = nullptr;
    }
    hide();
    PassOrderSecond();
    FinishReceipt();
    return OrderResult;
}

void CAutoOrderDialog::TakeClockMeasurement() {
    if (ClockTaken_ || !Clock_) return;
    if (std::optional<core::Result<core::ReceiptClock>> measurement = Clock_->Take())
        UseClockReading(core::ReadClock(std::move(*measurement)), false);
}

void CAutoOrderDialog::UseClockReading(const core::ClockReading& reading, bool correct) {
    ClockTaken_ = true;
    ClockPoll_.stop();
    const bool corrected = correct && reading.applied;
    if (corrected) {
        const std::int64_t offset = std::llround(reading.clock->offset * 1e6);
        WaitClock_.SetOffsetMicroseconds(offset);
        ReceiptClock_.SetOffsetMicroseconds(offset);
    }
    Recorder_.SetClock(reading.clock, corrected);
    if (Context_.events) Context_.events->ClockChecked(reading.clock, corrected, reading.problem);
}

void CAutoOrderDialog::FinishReceipt() {
    if (RunReceipt) return;
    TakeClockMeasurement();  // one that has not ended by now counts as failed
    ClockPoll_.stop();
    const bool failed = OrderResult != core::OrderOutcome::Committed;
    RunReceipt = Recorder_.Finish(OrderResult, EndReason_, View_ ? View_->RetryCount() : AppRetries_);
    if (Context_.receiptFolder.empty()) return;
    std::optional<std::string> page;
    if (failed && Page_) {
        page = Page_->DocumentHtmlWithoutPasswords();
        // The password inputs' values are gone already; this catches a page that copied the
        // password into its markup, where the document's serialisation escapes it.
        if (page) page = Recorder_.PageToSave(*page);
    }
    const core::Result<std::filesystem::path> saved =
        core::SaveReceipt(Context_.receiptFolder, *RunReceipt, page);
    if (!saved) return;  // an order never fails for want of its receipt
    if (core::Result<core::Receipt> stored = core::ReadReceipt(*saved)) RunReceipt = std::move(*stored);
}

void CAutoOrderDialog::EndWith(core::OrderOutcome result, std::string_view reason) {
    if (Ended_) return;
    Ended_ = true;
    // After the final button, whatever ends the run (the limit, a close), the order may have been
    // made; so may it once the person had the window.
    if (result == core::OrderOutcome::NotCommitted && AppRun_ && (AppRun_->FinalPressed() || WithPerson_)) {
        if (WithPerson_ && !AppRun_->FinalPressed()) reason = kAfterPersonReason;
        result = core::OrderOutcome::Unconfirmed;
    }
    OrderResult = result;
    EndReason_ = std::string(reason);
    LimitTimer_.stop();
    // Ends a wait for the order second, or for an action's answer, at once; the view then leaves
    // the page alone.
    if (View_) View_->Stop();
    if (AppRun_) AppRun_->Stop();
    if (Page_) Page_->AbandonActions();
    PassOrderSecond();
    setResult(result == core::OrderOutcome::Committed ? QDialog::Accepted : QDialog::Rejected);
    if (Loop_) Loop_->quit();
}

void CAutoOrderDialog::PostOrderResult(core::OrderOutcome result) {
    // The view reports from inside a page event: end the run from the event loop instead.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            // The view gives up only when its retries are spent.
            EndWith(result, result == core::OrderOutcome::Committed ? std::string_view() : kRetryLimitReason);
        },
        Qt::QueuedConnection);
}

void CAutoOrderDialog::OnPageState(order::OrderPage page) {
    if (Context_.events) Context_.events->PageStateReached(page);
}

void CAutoOrderDialog::setVisible(bool visible) {
    // ShowOrderWindow binds for the window's whole life: with 0 nothing ever shows it, but for an
    // order on today's pages, shown off screen, and one handed to the person.
    if (visible && HandOver.Settings.ShowOrderWindow == 0 && !IsAppOrder()) return;
    QDialog::setVisible(visible);
}

void CAutoOrderDialog::RunAppOrder(const std::string& start) {
    if (!Ended_) EndAppRun(AppRun_->Run(start));
}

void CAutoOrderDialog::EndAppRun(const order::AppRunEnd& end) {
    switch (end.end) {
        case order::AppEnd::Committed:
            if (!end.orderNumber.empty()) Recorder_.SetOrderNumber(end.orderNumber);
            EndWith(core::OrderOutcome::Committed, {});
            break;
        case order::AppEnd::Unconfirmed:
            EndWith(core::OrderOutcome::Unconfirmed, end.reason);
            break;
        case order::AppEnd::NeedsPerson:
            if (!WithPerson_ && HandOver.Settings.HandOverToPerson != 0 && Context_.personAtScreen) {
                HandToPerson(end.reason);
            } else {
                EndWith(core::OrderOutcome::NotCommitted, end.reason);
            }
            break;
        case order::AppEnd::Failed:
            EndWith(core::OrderOutcome::NotCommitted, end.reason);
            break;
        case order::AppEnd::Stopped:
            break;  // the window's end stopped it
    }
}

void CAutoOrderDialog::HandToPerson(const std::string& reason) {
    WithPerson_ = true;
    Recorder_.PersonTookOver();
    if (Context_.events) Context_.events->OrderHandedToPerson(HandOver.Order, reason);
    const int left = std::max(LimitTimer_.remainingTime(), 0);
    LimitTimer_.start(left + Context_.personLimitMs);
    // On screen now, in front, with the page as it stands.
    hide();
    setAttribute(Qt::WA_DontShowOnScreen, false);
    QDialog::setVisible(true);
    raise();
    activateWindow();
    EndAppRun(AppRun_->AwaitPerson(left + Context_.personLimitMs));
}

void CAutoOrderDialog::OnAppStep(order::AppStep step, const std::string& url) {
    Recorder_.StepReached(order::AppStepName(step), url);
    if (step == order::AppStep::Added) Recorder_.Added();
    if (step == order::AppStep::FinalPressed) Recorder_.FinalPressed();
    if (Context_.events) Context_.events->AppStepReached(step);
}

void CAutoOrderDialog::OnAddRetry(const std::string& reason) {
    ++AppRetries_;
    Recorder_.Retried(reason);
}

int CAutoOrderDialog::LeftMs() const {
    return LimitTimer_.isActive() ? std::max(LimitTimer_.remainingTime(), 0) : 0;
}

void CAutoOrderDialog::ExtendTo(int ms) {
    if (LimitTimer_.isActive() && LimitTimer_.remainingTime() < ms) LimitTimer_.start(ms);
}

void CAutoOrderDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            event->accept();  // never cancels nor confirms the order
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CAutoOrderDialog::closeEvent(QCloseEvent* event) {
    // The close box fails the order.
    EndWith(core::OrderOutcome::NotCommitted, kClosedReason);
    event->accept();
}

void CAutoOrderDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    Track();
}

void CAutoOrderDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Track();
}

void CAutoOrderDialog::OnPageLoaded(order::OrderPage state, const std::string& url) {
    Recorder_.PageLoaded(state, url);
}

void CAutoOrderDialog::OnFormSubmitted() { Recorder_.FormSubmitted(); }

void CAutoOrderDialog::WaitBegins() {
    SubmissionLoading_ = false;
    if (InOrderSecond_ || !Context_.secondListener) return;
    InOrderSecond_ = true;
    Context_.secondListener->OrderSecondAhead();
}

void CAutoOrderDialog::WaitEnded(bool reached) {
    // The view submits right after a wait that reached the second, but the engine turns that into
    // a request only when this thread has handled the navigation: the stretch lasts until the
    // page the form was sent to has loaded (or the run ends).
    if (reached) {
        Recorder_.WaitReturned();
        SubmissionLoading_ = true;
    } else {
        PassOrderSecond();
    }
}

void CAutoOrderDialog::PassOrderSecond() {
    SubmissionLoading_ = false;
    if (!InOrderSecond_) return;
    InOrderSecond_ = false;
    Context_.secondListener->OrderSecondPassed();
}

void CAutoOrderDialog::Track() {
    if (!TrackPosition) return;
    // The rectangle that setGeometry takes back at the next order.
    const QRect r = geometry();
    WindowRect = core::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace kiboro
