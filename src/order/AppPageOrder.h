#pragma once
// One scheduled order on the marketplace's script-drawn pages ("app pages"), walked as a person
// walks them, in the signed-in profile: the item page's buy box (variant and quantity chosen ahead
// of the second), the add at the second (or, before the sale, the page loaded again at the second
// and the add pressed as soon as its new box is ready), the basket application's 購入手続き, the
// remembered member's password page where it comes in between, the confirmation route (the mail
// magazines cleared, the final button pressed once), and the completion.
//
// The run is plain sequential logic over the browser seam: each step waits for what the page
// draws (item/AppPageAnchors.h names every anchor), presses and types as a person, and follows
// what stands on the page rather than load events, since the basket application changes routes
// without loads. The event loop runs inside each wait; Stop ends the run at its next step.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/Page.h"
#include "core/Endpoints.h"
#include "core/OrderHandOver.h"
#include "order/SecondWait.h"
#include "order/StoppablePage.h"

namespace kiboro::order {

// The named states of a run, in the order a run passes them.
enum class AppStep {
    ItemPage,
    BuyBoxReady,
    VariantChosen,
    Added,
    Basket,
    Confirmation,
    FinalPressed,
    Complete
};

// The step's name in receipts (kReceiptStepNames).
std::string_view AppStepName(AppStep step);

// How a run ended.
enum class AppEnd {
    Committed,    // the completion page was recognised
    Unconfirmed,  // the final button was pressed; no completion was recognised
    Failed,       // it cannot go on: sold out, or the marketplace refused past the retries
    NeedsPerson,  // a page or state it does not know; nothing after it was done
    Stopped,      // its owner ended it
};

struct AppRunEnd {
    AppEnd end = AppEnd::Stopped;
    std::string reason;       // why, for the receipt (UTF-8); empty when committed
    std::string orderNumber;  // Committed: the completion's order number when it shows one (UTF-8)
};

// Told as the run goes.
class AppRunWatcher {
  public:
    virtual ~AppRunWatcher() = default;
    virtual void OnAppStep(AppStep step, const std::string& url) = 0;
    // The add was refused as busy and is tried again; reason: the marketplace's words (UTF-8).
    virtual void OnAddRetry(const std::string& reason) = 0;
};

struct AppOrderOptions {
    core::Endpoints endpoints;
    AppRunWatcher* watcher = nullptr;
    bool warmsConnection = true;  // the connection to the basket application is opened ahead
    int stepLimitMs = 10'000;     // how long each page may take to draw what its step needs
    int completionLimitMs = 20'000;
};

class AppPageOrder final : public browser::PageListener {
  public:
    // Refusals of the add tried again, and the pause before each.
    static constexpr int kAddRetryLimit = 10;
    static constexpr int kRetryPauseMs = 1000;

    // handOver (Order, Password) must outlive the run. Registers itself as the page's listener.
    AppPageOrder(const core::OrderHandOver& handOver, browser::Page& page, SecondWait& wait,
                 AppOrderOptions options);
    ~AppPageOrder() override;
    AppPageOrder(const AppPageOrder&) = delete;
    AppPageOrder& operator=(const AppPageOrder&) = delete;

    // Runs the order from startAddress (the item page, or the affiliate address leading there).
    AppRunEnd Run(const std::string& startAddress);
    // A person has the window after NeedsPerson: waits up to limitMs for the completion they reach.
    AppRunEnd AwaitPerson(int limitMs);
    // Ends the run: a wait in progress returns, and nothing reaches the page any more.
    void Stop();
    // Whether the final button has been pressed: from then on nothing is retried nor pressed again.
    bool FinalPressed() const { return FinalPressed_; }

    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int status) override;
    void OnScriptDialog(const std::string& text) override;

  private:
    AppRunEnd AddAtTheSecond(const std::string& itemAddress);
    AppRunEnd Checkout();
    // Chooses the stored variants and the quantity in the buy box standing now; an end when it cannot.
    std::optional<AppRunEnd> ChooseInBuyBox();
    // The add pressed, and tried again while the marketplace says it is busy.
    std::optional<AppRunEnd> Add(browser::LiveElement add);
    // The completion page was recognised by thanks.
    AppRunEnd Completed(const browser::LiveElement& thanks);
    std::optional<browser::FoundElement> Wait(const std::vector<browser::ElementQuery>& queries, int limitMs);
    void Tell(AppStep step, const std::string& url);
    AppRunEnd Ended(AppEnd end, std::string reason) const;

    const core::OrderHandOver& Inputs_;
    StoppablePage Page_;
    SecondWait& Wait_;
    const AppOrderOptions Options_;
    bool Stopped_ = false;
    bool FinalPressed_ = false;
    bool ItemPageSeen_ = false;  // the first document is the item page
    std::string LastDialog_;     // the words of the last script dialog (CP932)
    int LastErrorStatus_ = 0;
};

}  // namespace kiboro::order
