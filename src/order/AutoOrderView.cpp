#include "order/AutoOrderView.h"

#include <algorithm>
#include <utility>

#include "order/DomOperations.h"
#include "order/UrlOrigin.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/UrlEncode.h"

namespace kiboro {

using browser::DomElement;
using namespace order;

namespace {

// The completion page's marker "ありがとうございました" in CP932.
constexpr std::string_view kThanks =
    "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2\x82\xdc\x82\xb5\x82\xbd";
constexpr std::string_view kErrorMarker = "error.gif";

bool Contains(std::string_view text, std::string_view part) {
    return !part.empty() && ContainsCp932(text, part);
}

}  // namespace

// ---- the flow -------------------------------------------------------------------------------------

CAutoOrderView::CAutoOrderView(const core::OrderHandOver& handOver, browser::Page& page, SecondWait& wait,
                               core::OneShotTimer& restartTimer, OrderViewOptions options)
    : Inputs_(handOver),
      OrderWindow_(options.window),
      Page_(page),
      Wait_(wait),
      RestartTimer_(restartTimer),
      Endpoints_(std::move(options.endpoints)),
      WarmsConnection_(options.warmsConnection),
      Log_(options.logPath) {
    Page_.SetListener(this);
}

CAutoOrderView::~CAutoOrderView() { Stop(); }

void CAutoOrderView::Stop() {
    if (Stopped_) return;
    Page_.SetListener(nullptr);
    Page_.Stop();
    Stopped_ = true;
    RestartTimer_.Stop();
    Wait_.Abort();
}

void CAutoOrderView::ResumeAt(OrderPage state, int retryCount, bool quickOrderUsed,
                              const std::string& currentUrl) {
    PageState_ = state;
    RetryCount_ = retryCount;
    QuickOrderUsed_ = quickOrderUsed;
    if (!currentUrl.empty()) CurrentUrl_ = currentUrl;
}

void CAutoOrderView::StartFlow(const std::string& address) {
    if (Done()) return;
    Log_.SetSecret(Inputs_.Settings.Password);
    SetPageState(OrderPage::ItemPage);
    StartUrl_ = address;
    CurrentUrl_ = address;
    // The book store's host is found in the start address as it stands, and also percent-encoded:
    // inside the affiliate address "books.localhost:8123" appears as "books.localhost%3A8123". For
    // a host without a port (every real one) both forms are the same text.
    const std::string encodedBooksHost = CURLEncode().Encode(Endpoints_.BooksHost.host);
    IsBookOrder_ = Contains(address, Endpoints_.BooksHost.host) || Contains(address, encodedBooksHost);
    if (RetryCount_ < kRetryLimit) {
        Page_.Navigate(StartUrl_);
    } else {
        PostResult(core::OrderOutcome::NotCommitted);
    }
}

void CAutoOrderView::NavigateLimited(const std::string& address) {
    if (Done()) return;
    if (RetryCount_ < kRetryLimit) {
        Page_.Navigate(address);
    } else {
        PostResult(core::OrderOutcome::NotCommitted);
    }
}

void CAutoOrderView::OnDocumentComplete(const std::string& url) {
    if (Done()) return;
    if (InDriver_) {
        DocumentReplaced_ = true;
        Held_ = HeldEvent{false, url};
        return;
    }
    InDriver_ = true;
    RunDriver(url);
    RunHeldEvents();
    InDriver_ = false;
}

void CAutoOrderView::OnNavigateError(const std::string& url, int /*status*/) {
    if (Done()) return;
    if (InDriver_) {
        Held_ = HeldEvent{true, url};
        return;
    }
    InDriver_ = true;
    RestartAfterNavigateError();
    RunHeldEvents();
    InDriver_ = false;
}

void CAutoOrderView::RunHeldEvents() {
    while (!Done() && Held_) {
        const HeldEvent event = std::move(*Held_);
        Held_.reset();
        if (event.navigateError) {
            RestartAfterNavigateError();
        } else {
            RunDriver(event.url);
        }
    }
}

void CAutoOrderView::RestartAfterNavigateError() {
    // Not counted, as every restart after a navigation error; the window's time limit still ends
    // a run whose pages keep failing. A newer error only moves the restart on.
    RestartArmedIn_ = PageState_;
    RestartTimer_.Start(kRestartPause, [this] {
        RestartArmedIn_.reset();
        if (!Done()) StartFlow(StartUrl_);
    });
}

bool CAutoOrderView::IsBookStorePage(const std::string& url) const {
    // The store's own pages: its item pages under BooksHost's origin ("http://" on the real store)
    // and its order pages, its login page among them, under BooksStepHost's ("https://").
    return Contains(url, Endpoints_.BooksHost.Origin()) || Contains(url, Endpoints_.BooksStepHost.Origin());
}

void CAutoOrderView::RunDriver(const std::string& url) {
    DocumentReplaced_ = false;
    // A page of a later state than the one that failed: the flow went on after the error, and a
    // restart now would send the item form (or a commit) a second time.
    if (RestartArmedIn_ && PageState_ > *RestartArmedIn_) {
        RestartTimer_.Stop();
        RestartArmedIn_.reset();
    }
    PreviousUrl_ = std::exchange(CurrentUrl_, url);
    if (IsBookOrder_ && !IsBookStorePage(url)) return;

    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    const std::string source = doc ? ConvertEucToSjis(doc->source) : std::string();
    Log_.Append("page=" + std::to_string(static_cast<int>(PageState_)));
    Log_.Append(source);
    if (OrderWindow_) OrderWindow_->OnPageLoaded(PageState_, url);

    if (ContainsCp932(source, kErrorMarker)) {
        ++RetryCount_;
        if (PageState_ == OrderPage::ItemPage) {
            StartFlow(StartUrl_);
        } else {
            SetPageState(static_cast<OrderPage>(static_cast<int>(PageState_) - 1));
            NavigateLimited(PreviousUrl_);
        }
        return;
    }

    // A step that found nothing goes back one state to the page before, so its step runs again.
    const auto back = [this](OrderPage state) {
        SetPageState(state);
        ++RetryCount_;
        NavigateLimited(PreviousUrl_);
    };
    switch (PageState_) {
        case OrderPage::ItemPage:
            if (ItemPageStep()) SetPageState(OrderPage::Basket);
            break;
        case OrderPage::Basket:
            if (BasketPageStep()) {
                SetPageState(OrderPage::Login);
            } else {
                ++RetryCount_;
            }
            break;
        case OrderPage::Login:
            if (LoginPageStep()) {
                SetPageState(QuickOrderUsed_ ? OrderPage::Confirmation : OrderPage::DeliveryPayment);
            } else {
                back(OrderPage::Basket);
            }
            break;
        case OrderPage::DeliveryPayment:
            if (DeliveryPaymentStep()) {
                SetPageState(OrderPage::Confirmation);
            } else {
                back(OrderPage::Login);
            }
            break;
        case OrderPage::Confirmation:
            if (ConfirmPageStep()) {
                SetPageState(OrderPage::Completion);
            } else {
                back(OrderPage::DeliveryPayment);
            }
            break;
        case OrderPage::Completion:
            if (ContainsCp932(source, kThanks)) {
                PostResult(core::OrderOutcome::Committed);
            } else {
                back(OrderPage::Confirmation);
            }
            break;
    }
}

void CAutoOrderView::SetPageState(OrderPage state) {
    if (state == PageState_) return;
    PageState_ = state;
    if (OrderWindow_ && !Done()) OrderWindow_->OnPageState(state);
}

void CAutoOrderView::PostResult(core::OrderOutcome result) {
    if (Done()) return;
    Posted_ = true;
    if (OrderWindow_) OrderWindow_->PostOrderResult(result);
}

// ---- page steps -------------------------------------------------------------------------------

bool CAutoOrderView::ItemPageStep() {
    // Held for the whole step: the page may replace its document while an action or the wait for
    // the order second runs the event loop.
    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    if (!doc) return false;
    for (std::size_t i = 0; i < doc->all.size(); ++i) {
        const DomElement& e = doc->all[i];
        if (e.kind != DomElement::Kind::Form) continue;
        if (IsBookOrder_) {
            if (core::IsOnHost(e.action, Endpoints_.BooksStepHost.host))
                return FillBookItemForm(*doc, static_cast<int>(i));
        } else if (core::IsOnHost(e.action, Endpoints_.OrderStepHost) ||
                   core::IsOnHost(e.action, Endpoints_.ReserveStepHost)) {
            return FillMarketItemForm(*doc, static_cast<int>(i));
        }
    }
    return false;
}

bool CAutoOrderView::FillMarketItemForm(const browser::Document& doc, int form) {
    bool itemFound = false;
    bool submitSeen = false;
    int unitsPosition = -1;
    int submitPosition = -1;
    const std::vector<int>& controls = doc.all[static_cast<std::size_t>(form)].controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const int index = controls[i];
        const DomElement* control = doc.At(index);
        if (!control) continue;
        const DomElement& e = *control;
        const int position = static_cast<int>(i);
        if (e.kind == DomElement::Kind::Select) {
            if (e.name == "units") {
                if (!Page_.SetSelectedIndex(doc, index, Inputs_.Order.OrderCnt - 1))
                    return ItemFormLost("the quantity field");
            } else if (!SelectMatchingOptions(doc, index, e.name)) {
                return ItemFormLost("an option");
            }
        } else if (e.kind == DomElement::Kind::Input && !e.value.empty()) {
            if (EqualsIgnoreAsciiCase(e.type, "hidden") && e.name == "item_id") {
                if (e.value == Inputs_.Order.ID) itemFound = true;
            } else if (EqualsIgnoreAsciiCase(e.type, "text") && e.name == "units") {
                unitsPosition = position;
            } else if (EqualsIgnoreAsciiCase(e.type, "submit")) {
                submitSeen = true;
                submitPosition = position;
            } else if (EqualsIgnoreAsciiCase(e.type, "radio") && FindOrderOption(e.name, e.value, "radio")) {
                if (!Page_.SetChecked(doc, index, true)) return ItemFormLost("an option");
            }
        }
        if (itemFound && submitSeen) return SubmitAtOrderTime(doc, form, unitsPosition, submitPosition);
    }
    return false;
}

bool CAutoOrderView::FillBookItemForm(const browser::Document& doc, int form) {
    int unitsPosition = -1;
    const std::vector<int>& controls = doc.all[static_cast<std::size_t>(form)].controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DomElement* e = doc.At(controls[i]);
        if (!e || e->kind != DomElement::Kind::Input) continue;
        if (EqualsIgnoreAsciiCase(e->type, "text") && e->name == "units") {
            unitsPosition = static_cast<int>(i);
        } else if (EqualsIgnoreAsciiCase(e->type, "submit")) {
            return SubmitAtOrderTime(doc, form, unitsPosition, static_cast<int>(i));
        }
    }
    return false;
}

bool CAutoOrderView::SubmitAtOrderTime(const browser::Document& doc, int form, int unitsPosition,
                                       int submitPosition) {
    const std::vector<int>& controls = doc.all[static_cast<std::size_t>(form)].controls;
    if (unitsPosition != -1 && !Page_.SetValue(doc, controls[static_cast<std::size_t>(unitsPosition)],
                                               std::to_string(Inputs_.Order.OrderCnt))) {
        return ItemFormLost("the quantity field");
    }
    if (submitPosition < 0 || static_cast<std::size_t>(submitPosition) >= controls.size()) return false;

    // The form is filled; only the submission is left for the order second. The event loop runs
    // during the wait, so the window may end it (Stop) or a new document may replace this one; in
    // both cases nothing is submitted. The page may also have changed this document meanwhile:
    // the submission then reaches this very form or nothing at all.
    DocumentReplaced_ = false;
    if (!Wait_.WaitUntil(Inputs_.Order.OrderTime, WarmUpFor(doc, form)) || Done() || DocumentReplaced_)
        return false;
    // A navigation error held during the wait is older than the submission: the document stayed,
    // and restarting after it would send the form again.
    if (Held_ && Held_->navigateError) Held_.reset();
    if (!Page_.Submit(doc, form)) return ItemFormLost("the form");
    if (OrderWindow_) OrderWindow_->OnFormSubmitted();
    return true;
}

LeadAction CAutoOrderView::WarmUpFor(const browser::Document& doc, int form) {
    LeadAction warmUp;
    const std::optional<UrlOrigin> target = ParseOrigin(doc.all[static_cast<std::size_t>(form)].action);
    if (!WarmsConnection_ || !target) return warmUp;
    warmUp.before = kConnectionWarmUpLead;
    warmUp.run = [this, origin = OriginText(*target)] { Page_.WarmConnection(origin); };
    return warmUp;
}

bool CAutoOrderView::ItemFormLost(const char* what) {
    if (!Done()) {
        Log_.Append(std::string("page=1 not submitted: ") + what +
                    " is no longer on the page as it was found");
    }
    return false;
}

bool CAutoOrderView::SelectMatchingOptions(const browser::Document& doc, int select,
                                           const std::string& selectName) {
    for (const int option : doc.all[static_cast<std::size_t>(select)].options) {
        const DomElement* e = doc.At(option);
        if (e && FindOrderOption(selectName, e->value, "select") && !Page_.SetSelected(doc, option, true)) {
            return false;
        }
    }
    return true;
}

bool CAutoOrderView::FindOrderOption(const std::string& name, const std::string& value,
                                     const char* type) const {
    for (const core::ItemOption& option : Inputs_.Order.UsedOptions()) {
        if (option.Value.empty()) continue;
        if (option.Name == name && option.Type == type && option.Value == value) return true;
    }
    return false;
}

bool CAutoOrderView::BasketPageStep() {
    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    if (!doc) return false;
    if (Inputs_.Settings.UseQuickOrder == 1 && ClickImageBySrc(Page_, *doc, "order_quick_button.gif")) {
        QuickOrderUsed_ = true;
        return true;
    }
    return ClickImageBySrc(Page_, *doc, "order_button.gif");
}

bool CAutoOrderView::LoginPageStep() {
    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    if (!doc) return false;
    // The account goes to the configured login origin only: the page itself must be on it (or, for
    // a book order, on the book store's order pages, where that store shows its login form), and
    // the fields filled are those of the form that posts there. A look-alike host finds nothing,
    // and fields of the same names in another form of the page (a search box) get nothing.
    const bool loginPage = SameOrigin(doc->url, Endpoints_.LoginHost) ||
                           (IsBookOrder_ && SameOrigin(doc->url, Endpoints_.BooksStepHost.Origin()));
    if (!loginPage) return false;
    const core::AppSettings& account = Inputs_.Settings;
    return SubmitLoginForm(Page_, *doc, Endpoints_.LoginHost, account.UserID, account.Password);
}

bool CAutoOrderView::DeliveryPaymentStep() {
    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    if (!doc) return false;
    const std::int32_t payment = Inputs_.Settings.AutoOrderSelectPaymentNo;
    const std::int32_t delivery = Inputs_.Settings.AutoOrderSelectDeliveryNo;
    if (!CheckRadioByOrdinal(Page_, *doc, "payment", payment) &&
        !CheckRadioByOrdinal(Page_, *doc, "pymntId", payment)) {
        return false;
    }
    if (!CheckRadioByOrdinal(Page_, *doc, "delivery", delivery) &&
        !CheckRadioByOrdinal(Page_, *doc, "dlvId", delivery)) {
        return false;
    }
    if (SubmitFormByAction(Page_, *doc, "DlvPaymentFork")) return true;
    return ClickInputByTypeAndName(Page_, *doc, "submit", "B004");
}

bool CAutoOrderView::ConfirmPageStep() {
    const std::shared_ptr<const browser::Document> doc = Page_.CurrentDocument();
    if (!doc) return false;
    for (const char* name : {"rmail_check", "shop_rating_check", "news_check", "newscheck"}) {
        UncheckCheckboxesByName(Page_, *doc, name);
    }
    if (ClickInputByTypeAndName(Page_, *doc, "image", "commit_order")) return true;
    return ClickInputByTypeAndName(Page_, *doc, "submit", "B001");
}

}  // namespace kiboro
