#pragma once
// One scheduled order on the marketplace's script-drawn pages ("app pages"), walked as a person
// walks them, in the signed-in profile: first the basket, which must hold nothing of the order's
// shop; the item page's buy box (variants, item options and quantity chosen ahead of the second);
// the add at the second (or, before the sale, the page loaded again at the second and the add
// pressed as soon as its new box is ready); the basket, whose shop group must then hold exactly the
// order's line, and that group's own 購入手続き; the remembered member's password page where it
// comes in between; the confirmation route (its lines exactly the scheduled line, the mail
// magazines cleared, the final button pressed once), and the completion.
//
// What the basket holds is the truth of the order: an add is pressed again only when the basket
// says the last one did not go in, and what an answer on the page says only hastens that. An answer
// to an action is only what appeared or changed after it.
//
// The run is plain sequential logic over the browser seam: each step waits for what the page
// draws (item/AppPageAnchors.h names every anchor), presses and types as a person, and follows
// what stands on the page rather than load events, since the basket application changes routes
// without loads. Every wait takes at most what is left of the run's one deadline. The event loop
// runs inside each wait; Stop ends the run at its next step.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/Page.h"
#include "core/Endpoints.h"
#include "core/OrderHandOver.h"
#include "order/BasketView.h"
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

// The one deadline of a run, which its owner keeps (the order window's time limit) and ends the
// run at: every wait of the run takes at most what is left of it.
class RunDeadline {
  public:
    virtual ~RunDeadline() = default;
    // What is left, never below 0.
    virtual int LeftMs() const = 0;
    // Leaves at least ms from now: once the add is in, the checkout of its line is not cut off.
    virtual void ExtendTo(int ms) = 0;
};

struct AppOrderOptions {
    core::Endpoints endpoints;
    AppRunWatcher* watcher = nullptr;
    RunDeadline* deadline = nullptr;  // not owned; must outlive the run
    bool warmsConnection = true;      // the connection to the basket application is opened ahead
};

class AppPageOrder final : public browser::PageListener {
  public:
    // Busy answers tried again, and the pause before each.
    static constexpr int kAddRetryLimit = 10;
    static constexpr int kRetryPauseMs = 1000;
    // At or after the second, a page or an add's answer still before the sale is loaded again
    // after this pause, this many times (some 3 s: the marketplace's clock may be behind the PC's).
    static constexpr int kBeforeSalePauseMs = 280;
    static constexpr int kBeforeSaleRetries = 10;
    // How long an answer to the add is waited for before the basket is asked.
    static constexpr int kAddAnswerMs = 5000;
    // How long the buy box may take to draw before the second; after it, it is looked for again
    // at the second.
    static constexpr int kBuyBoxMs = 10'000;
    // A choice, a control becoming enabled, a page's small change.
    static constexpr int kQuickMs = 2000;
    // Once the add is in, at least this much is left for its checkout.
    static constexpr int kCheckoutMs = 40'000;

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
    // Whether the add was pressed and the basket has not told yet whether it went in.
    bool AddUnknown() const { return AddPressed_ && !AddIn_; }
    // Ends the run: a wait in progress returns, and nothing reaches the page any more.
    void Stop();
    // Whether the final button has been pressed: from then on nothing is retried nor pressed again.
    bool FinalPressed() const { return FinalPressed_; }

    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int status) override;
    void OnScriptDialog(const std::string& text) override;

  private:
    // What a look at the page before the second found.
    struct Prepared {
        std::string itemAddress;
        bool beforeSale = false;
        bool chosen = false;  // every choice made on the page standing now
    };
    // What a choice in the buy box came to.
    enum class Choice { Made, Unavailable, Missing };
    struct ChoiceEnd {
        Choice choice = Choice::Made;
        std::string what;  // the variant or option not made (UTF-8)
    };

    std::optional<AppRunEnd> CheckBasketFirst();
    Prepared Prepare();
    AppRunEnd AtTheSecond(const Prepared& prepared);
    // Loads the item page again until its add control is usable, and makes the choices on it.
    std::optional<AppRunEnd> ReloadForTheAdd(const std::string& itemAddress);
    ChoiceEnd ChooseInBuyBox();
    std::optional<ChoiceEnd> ChooseVariant(const std::string& label, const std::string& value);
    std::optional<ChoiceEnd> ChooseItemOption(const std::string& label, const std::string& value);
    std::optional<ChoiceEnd> ChooseQuantity();
    // The add pressed, its answer read, and the basket asked before any press again; nullopt once
    // the add is in (the basket is then open when opened says so).
    std::optional<AppRunEnd> AddAndAsk(browser::LiveElement add, const std::string& itemAddress,
                                       bool& opened);
    AppRunEnd Checkout(bool basketOpen);
    AppRunEnd Confirm(const browser::LiveElement& final);
    // The control found again (enabled and drawn, within what queries find), pressed; NotSent
    // when it never was.
    browser::PressOutcome PressReady(const std::vector<browser::ElementQuery>& queries, int limitMs);
    BasketSeen OpenBasket();
    // The completion was recognised by thanks.
    AppRunEnd Completed(const browser::LiveElement& thanks);
    std::optional<browser::FoundElement> Wait(const std::vector<browser::ElementQuery>& queries, int limitMs);
    int Left(int limitMs) const;
    void Tell(AppStep step, const std::string& url);
    AppRunEnd Ended(AppEnd end, std::string reason) const;

    const core::OrderHandOver& Inputs_;
    StoppablePage Page_;
    SecondWait& Wait_;
    const AppOrderOptions Options_;
    const ScheduledLine Line_;
    bool Stopped_ = false;
    bool AddPressed_ = false;
    bool AddIn_ = false;
    bool FinalPressed_ = false;
    bool AwaitingItemPage_ = false;  // the next document to complete is the item page
    std::string LastDialog_;         // the words of the last script dialog (CP932)
    int LastErrorStatus_ = 0;
};

}  // namespace kiboro::order
