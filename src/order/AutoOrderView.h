#pragma once
// CAutoOrderView carries one scheduled order through the marketplace's pages: item page, basket,
// login, delivery and payment, confirmation, completion. For each top-level page that the browser
// completes it runs the step of the state it expects, moves the state on or back, counts retries
// up to a limit, and reports the outcome to its order window once.
//
// It sees the browser only through browser::Page and waits for the order second through
// SecondWait, so it runs the same over QtWebEngine and over a recording fake.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "browser/Page.h"
#include "core/Endpoints.h"
#include "core/OneShotTimer.h"
#include "core/OrderHandOver.h"
#include "core/OrderItem.h"
#include "order/OrderLog.h"
#include "order/OrderWindow.h"
#include "order/SecondWait.h"
#include "order/StoppablePage.h"

namespace kiboro {

struct OrderViewOptions {
    core::Endpoints endpoints;
    std::filesystem::path logPath;  // the order log, replaced by each run
    // Told of the states, pages, submission and outcome of the run; nullptr: nobody.
    order::OrderWindow* window = nullptr;
    // Off: the item form opens its own connection at the second (benchmarks compare the two).
    bool warmsConnection = true;
};

class CAutoOrderView final : public browser::PageListener {
  public:
    static constexpr int kRetryLimit = 20;

    // After a navigation error the flow starts again from StartUrl once this pause has passed, so
    // that a page that keeps failing is not asked for again and again at full speed.
    static constexpr std::chrono::milliseconds kRestartPause{1000};

    // Registers itself as the page's listener and deletes the order log of the run before.
    // The timer paces restarts after navigation errors. handOver (the run's inputs: Order, UserID,
    // Password, UseQuickOrder, PaymentNo, DeliveryNo; the password is never written to the log)
    // must outlive the view.
    CAutoOrderView(const core::OrderHandOver& handOver, browser::Page& page, order::SecondWait& wait,
                   core::OneShotTimer& restartTimer, OrderViewOptions options);
    ~CAutoOrderView() override;
    CAutoOrderView(const CAutoOrderView&) = delete;
    CAutoOrderView& operator=(const CAutoOrderView&) = delete;

    void StartFlow(const std::string& address);
    void NavigateLimited(const std::string& address);

    // The order window is ending: a wait in progress returns at once, and from now on the view
    // touches neither the page nor the window, even from a step still running (a page action
    // waits for the browser's answer with the event loop running). Safe to call from inside a
    // page event.
    void Stop();

    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int status) override;

    // The page steps, each true when it acted on the page, false when the page lacks what it
    // looks for.
    bool ItemPageStep();
    bool BasketPageStep();
    bool LoginPageStep();
    bool DeliveryPaymentStep();
    bool ConfirmPageStep();

    // The flow's state, as its pages have moved it.
    order::OrderPage PageState() const { return PageState_; }
    int RetryCount() const { return RetryCount_; }
    bool IsBookOrder() const { return IsBookOrder_; }
    bool QuickOrderUsed() const { return QuickOrderUsed_; }
    const std::string& CurrentUrl() const { return CurrentUrl_; }
    const std::string& PreviousUrl() const { return PreviousUrl_; }

    // The one way into the middle of a run, for tests: the flow stands where its pages would have
    // led it, the page at currentUrl (when given) the last one it handled.
    void ResumeAt(order::OrderPage state, int retryCount = 0, bool quickOrderUsed = false,
                  const std::string& currentUrl = {});

  private:
    void RunDriver(const std::string& url);
    void RunHeldEvents();
    void RestartAfterNavigateError();
    bool IsBookStorePage(const std::string& url) const;
    void SetPageState(order::OrderPage state);
    void PostResult(core::OrderOutcome result);
    bool Done() const { return Stopped_ || Posted_; }

    bool FillMarketItemForm(const browser::Document& doc, int form);
    bool FillBookItemForm(const browser::Document& doc, int form);
    bool SubmitAtOrderTime(const browser::Document& doc, int form, int unitsPosition, int submitPosition);
    // The wait's lead action that warms the connection to the form's target, if it has one.
    order::LeadAction WarmUpFor(const browser::Document& doc, int form);
    // Selects the options of the select named selectName that the order chose; false when the
    // page no longer has one of them as found.
    bool SelectMatchingOptions(const browser::Document& doc, int select, const std::string& selectName);
    bool FindOrderOption(const std::string& name, const std::string& value, const char* type) const;
    // The item form could not be filled or submitted as found: the page changed under it. Says so
    // in the order log and gives the step's result.
    bool ItemFormLost(const char* what);

    const core::OrderHandOver& Inputs_;
    order::OrderWindow* const OrderWindow_;
    // The page as the view acts on it: nothing reaches the browser once the view has stopped.
    order::StoppablePage Page_;
    order::SecondWait& Wait_;
    core::OneShotTimer& RestartTimer_;
    const core::Endpoints Endpoints_;
    const bool WarmsConnection_;
    order::OrderLog Log_;

    order::OrderPage PageState_ = order::OrderPage::ItemPage;
    int RetryCount_ = 0;
    bool IsBookOrder_ = false;
    bool QuickOrderUsed_ = false;
    std::string StartUrl_;
    std::string CurrentUrl_;
    std::string PreviousUrl_;

    bool Stopped_ = false;
    bool Posted_ = false;
    // Re-entry guard: page events that arrive while a step runs (the item step waits for the order
    // second with the event loop running) are held and handled once the step has returned.
    // Only the latest held event counts: the page's snapshot is that of the latest document.
    struct HeldEvent {
        bool navigateError = false;
        std::string url;
    };
    bool InDriver_ = false;
    std::optional<HeldEvent> Held_;
    // The state the flow was in when a pending restart was armed.
    std::optional<order::OrderPage> RestartArmedIn_;
    // A document completed while the item step waited: the form it filled is gone.
    bool DocumentReplaced_ = false;
};

}  // namespace kiboro
