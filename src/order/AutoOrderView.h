#pragma once
// CAutoOrderView carries one scheduled order through the marketplace's pages: item page, basket,
// login, delivery and payment, confirmation, completion. For each top-level page that the browser
// completes it runs the step of the state it expects, moves the state on or back, counts retries
// up to a limit, and reports the outcome to its order window once.
//
// It sees the browser only through browser::Page and waits for the order second through
// SecondWait, so it runs the same over QtWebEngine and over a recording fake.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "browser/Page.h"
#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "order/OrderLog.h"
#include "order/OrderWindow.h"
#include "order/SecondWait.h"

namespace kiboro {

class CAutoOrderView final : public browser::PageListener {
  public:
    static constexpr int kRetryLimit = 20;

    // Registers itself as the page's listener and deletes the order log of the run before.
    CAutoOrderView(browser::Page& page, order::SecondWait& wait, Endpoints endpoints,
                   const std::filesystem::path& logPath);
    ~CAutoOrderView() override;
    CAutoOrderView(const CAutoOrderView&) = delete;
    CAutoOrderView& operator=(const CAutoOrderView&) = delete;

    // Given by the order window before StartFlow.
    OrderItem Order;
    std::string UserID;
    std::string Password;  // never written to the log
    int UseQuickOrder = 0;
    int PaymentNo = 1;
    int DeliveryNo = 1;
    order::OrderWindow* OrderWindow = nullptr;

    // The flow's own state.
    int PageState = 1;
    int RetryCount = 0;
    bool IsBookOrder = false;
    bool QuickOrderUsed = false;
    std::string StartUrl;
    std::string CurrentUrl;
    std::string PreviousUrl;
    std::string CurrentSelectName;

    void StartFlow(const std::string& address);
    void NavigateLimited(const std::string& address);

    // The order window is ending: a wait in progress returns at once, and from now on the view
    // touches neither the page nor the window. Safe to call from inside a page event.
    void Stop();

    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int status) override;

    // The page steps, each 1 when it acted on the page, 0 when the page lacks what it looks for.
    int ItemPageStep();
    int BasketPageStep();
    int LoginPageStep();
    int DeliveryPaymentStep();
    int ConfirmPageStep();

  private:
    void RunDriver(const std::string& url);
    void RunHeldEvents();
    bool IsBookStorePage(const std::string& url) const;
    void SetPageState(int state);
    void PostResult(int result);
    bool Done() const { return Stopped_ || Posted_; }

    int FillMarketItemForm(const browser::Document& doc, int form);
    int FillBookItemForm(const browser::Document& doc, int form);
    int SubmitAtOrderTime(const browser::Document& doc, int form, int unitsPosition, int submitPosition);
    void SelectMatchingOptions(const browser::Document& doc, int select);
    bool FindOrderOption(const std::string& name, const std::string& value, const char* type) const;

    browser::Page& Page_;
    order::SecondWait& Wait_;
    const Endpoints Endpoints_;
    order::OrderLog Log_;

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
    // A document completed while the item step waited: the form it filled is gone.
    bool DocumentReplaced_ = false;
};

}  // namespace kiboro
