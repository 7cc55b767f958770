#include "order/AppPageOrder.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/OrderItem.h"
#include "core/Receipt.h"
#include "item/AppPageAnchors.h"
#include "order/AccountSignIn.h"
#include "order/UrlOrigin.h"
#include "text/Cp932.h"

namespace kiboro::order {
namespace {

namespace buy_box = app_page::buy_box;
namespace checkout = app_page::checkout;
namespace refusal = app_page::refusal;
namespace basket = app_page::basket;
namespace login = app_page::login;

using browser::ElementQuery;
using browser::FoundElement;
using browser::LiveElement;
using browser::TextMatch;

// The colon after the order number's label: full width (：) or plain.
constexpr std::string_view kFullWidthColon = "\x81\x46";

// A CSS string holding text: quotes and backslashes escaped, line breaks as code points.
std::string CssString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n' || c == '\r' || c == '\f') {
            quoted += c == '\n' ? "\\a " : c == '\r' ? "\\d " : "\\c ";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The anchor's query, only while its element is not disabled. The anchor's css is one selector.
ElementQuery Enabled(const app_page::Anchor& anchor) {
    ElementQuery query = anchor.Query();
    query.css += ":not([disabled]):not([aria-disabled=true])";
    return query;
}

// A page of the marketplace's own that says it is busy, wherever its words stand.
ElementQuery BusyPage() { return {"body, body *", std::string(refusal::kBusyTexts[0]), TextMatch::Contains}; }

bool SaysAnyOf(std::string_view words, const auto& texts) {
    return std::any_of(std::begin(texts), std::end(texts),
                       [words](std::string_view text) { return ContainsCp932(words, text); });
}

bool IsBusyStatus(int status) {
    return std::find(std::begin(refusal::kBusyStatuses), std::end(refusal::kBusyStatuses), status) !=
           std::end(refusal::kBusyStatuses);
}

std::vector<ElementQuery> Queries(const auto& anchors) {
    std::vector<ElementQuery> queries;
    for (const app_page::Anchor& anchor : anchors) queries.push_back(anchor.Query());
    return queries;
}

// What follows the order number's label: "注文番号：400001-…" gives "400001-…".
std::string OrderNumberIn(const std::string& text) {
    std::size_t at = text.find(checkout::kOrderNumber.text);
    if (at == std::string::npos) return {};
    at += checkout::kOrderNumber.text.size();
    if (text.compare(at, kFullWidthColon.size(), kFullWidthColon) == 0) {
        at += kFullWidthColon.size();
    } else if (at < text.size() && text[at] == ':') {
        ++at;
    }
    std::string number = text.substr(at);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    number.erase(number.begin(), std::find_if_not(number.begin(), number.end(), space));
    number.erase(std::find_if_not(number.rbegin(), number.rend(), space).base(), number.end());
    return Cp932ToUtf8(number);
}

}  // namespace

std::string_view AppStepName(AppStep step) {
    static_assert(std::size(core::kReceiptStepNames) == static_cast<std::size_t>(AppStep::Complete) + 1);
    return core::kReceiptStepNames[static_cast<std::size_t>(step)];
}

AppPageOrder::AppPageOrder(const core::OrderHandOver& handOver, browser::Page& page, SecondWait& wait,
                           AppOrderOptions options)
    : Inputs_(handOver), Page_(page), Wait_(wait), Options_(std::move(options)) {
    Page_.SetListener(this);
}

AppPageOrder::~AppPageOrder() { Stop(); }

void AppPageOrder::Stop() {
    if (Stopped_) return;
    Stopped_ = true;
    Page_.SetListener(nullptr);
    Page_.Stop();
    Wait_.Abort();
}

void AppPageOrder::OnDocumentComplete(const std::string& url) {
    if (ItemPageSeen_) return;
    ItemPageSeen_ = true;
    Tell(AppStep::ItemPage, url);
}

void AppPageOrder::OnNavigateError(const std::string& /*url*/, int status) { LastErrorStatus_ = status; }

void AppPageOrder::OnScriptDialog(const std::string& text) { LastDialog_ = text; }

std::optional<FoundElement> AppPageOrder::Wait(const std::vector<ElementQuery>& queries, int limitMs) {
    if (Stopped_) return std::nullopt;
    return Page_.WaitForElement(queries, limitMs);
}

void AppPageOrder::Tell(AppStep step, const std::string& url) {
    if (!Stopped_ && Options_.watcher) Options_.watcher->OnAppStep(step, url);
}

AppRunEnd AppPageOrder::Ended(AppEnd end, std::string reason) const {
    return {Stopped_ ? AppEnd::Stopped : end, std::move(reason), {}};
}

AppRunEnd AppPageOrder::Run(const std::string& startAddress) {
    Page_.Navigate(startAddress);
    const std::optional<FoundElement> box = Wait({buy_box::kQuantityField.Query()}, Options_.stepLimitMs);
    if (!box) return Ended(AppEnd::NeedsPerson, "no buy box on the item page");
    Tell(AppStep::BuyBoxReady, box->element.url);
    if (std::optional<AppRunEnd> end = ChooseInBuyBox()) return *end;
    Tell(AppStep::VariantChosen, box->element.url);
    return AddAtTheSecond(box->element.url);
}

std::optional<AppRunEnd> AppPageOrder::ChooseInBuyBox() {
    const int quickMs = Options_.stepLimitMs / 5;
    for (const core::ItemOption& option : Inputs_.Order.UsedOptions()) {
        if (option.Type != core::kVariantOptionType) continue;
        const std::string button =
            std::string(buy_box::kVariantArea) + " " + std::string(buy_box::kVariantButton) + "[" +
            std::string(buy_box::kVariantLabelAttribute) + "=" + CssString(option.Value) + "]";
        const ElementQuery chosen{button + std::string(buy_box::kVariantChosen), "", TextMatch::Any};
        if (Wait({chosen}, 0)) continue;
        const std::string what = Cp932ToUtf8(option.Name) + " " + Cp932ToUtf8(option.Value);
        const std::optional<FoundElement> found = Wait({{button, "", TextMatch::Any}}, quickMs);
        if (!found) return Ended(AppEnd::NeedsPerson, "the variant " + what + " is not on the page");
        if (found->element.disabled) return Ended(AppEnd::Failed, "sold out: " + what);
        if (Page_.Press(found->element) != browser::PressOutcome::Landed || !Wait({chosen}, quickMs))
            return Ended(AppEnd::NeedsPerson, "the variant " + what + " did not take the press");
    }
    const std::string quantity = std::to_string(Inputs_.Order.OrderCnt);
    const std::optional<FoundElement> field = Wait({buy_box::kQuantityField.Query()}, quickMs);
    if (!field) return Ended(AppEnd::NeedsPerson, "no quantity field in the buy box");
    if (field->element.value != quantity && !TypeAsPerson(Page_, field->element, quantity))
        return Ended(AppEnd::NeedsPerson, "the quantity field did not take the typing");
    return std::nullopt;
}

AppRunEnd AppPageOrder::AddAtTheSecond(const std::string& itemAddress) {
    // The add control as the box stands before the second: ready when the item is on sale.
    std::optional<FoundElement> add = Wait({buy_box::kAddControl.Query()}, 0);
    const bool ready = add && !add->element.disabled;

    LeadAction warmUp;
    if (Options_.warmsConnection) {
        warmUp.before = kConnectionWarmUpLead;
        warmUp.run = [this] { Page_.WarmConnection(Options_.endpoints.CartStepHost); };
    }
    if (!Wait_.WaitUntil(Inputs_.Order.OrderTime, warmUp) || Stopped_)
        return Ended(AppEnd::Stopped, "stopped");

    if (ready) {
        if (std::optional<AppRunEnd> end = Add(add->element)) return *end;
        return Checkout();
    }
    // Before the sale: the page is loaded again at the second, and the add pressed as soon as its
    // new box is ready, with the choices made again.
    for (int attempt = 0;; ++attempt) {
        LastErrorStatus_ = 0;
        Page_.Navigate(itemAddress);
        add = Wait({Enabled(buy_box::kAddControl), BusyPage()}, Options_.stepLimitMs);
        const bool busy = (add && add->query == 1) || (!add && IsBusyStatus(LastErrorStatus_));
        if (!busy) break;
        if (attempt == kAddRetryLimit) return Ended(AppEnd::Failed, "retry limit: the item page was busy");
        if (Options_.watcher) Options_.watcher->OnAddRetry("the item page was busy");
        // A second's pause, as a person would take, unless the page recovers by itself meanwhile.
        add = Wait({Enabled(buy_box::kAddControl)}, kRetryPauseMs);
        if (add) break;
    }
    if (!add) return Ended(AppEnd::NeedsPerson, "the add control did not become ready");
    if (std::optional<AppRunEnd> end = ChooseInBuyBox()) return *end;
    Tell(AppStep::VariantChosen, add->element.url);
    add = Wait({Enabled(buy_box::kAddControl)}, Options_.stepLimitMs);
    if (!add) return Ended(AppEnd::NeedsPerson, "the add control did not become ready");
    if (std::optional<AppRunEnd> end = Add(add->element)) return *end;
    return Checkout();
}

std::optional<AppRunEnd> AppPageOrder::Add(LiveElement add) {
    for (int retries = 0;; ++retries) {
        LastDialog_.clear();
        if (Page_.Press(add) != browser::PressOutcome::Landed)
            return Ended(AppEnd::NeedsPerson, "the add control did not take the press");
        Tell(AppStep::Added, add.url);
        const std::optional<FoundElement> answer =
            Wait({buy_box::kAdded.Query(), buy_box::kMessage.Query()}, Options_.stepLimitMs);
        if (Stopped_) return Ended(AppEnd::Stopped, "stopped");
        if (answer && answer->query == 0) return std::nullopt;
        const std::string words = answer ? answer->element.text : LastDialog_;
        if (SaysAnyOf(words, refusal::kSoldOutTexts))
            return Ended(AppEnd::Failed, "sold out: " + Cp932ToUtf8(words));
        if (!SaysAnyOf(words, refusal::kBusyTexts)) {
            return Ended(AppEnd::NeedsPerson, words.empty() ? "no answer to the add"
                                                            : "the add was refused: " + Cp932ToUtf8(words));
        }
        if (retries == kAddRetryLimit) return Ended(AppEnd::Failed, "retry limit: " + Cp932ToUtf8(words));
        if (Options_.watcher) Options_.watcher->OnAddRetry(Cp932ToUtf8(words));
        // A second's pause, as a person would take; an add that went through after all ends it.
        if (Wait({buy_box::kAdded.Query()}, kRetryPauseMs)) return std::nullopt;
        const std::optional<FoundElement> again = Wait({Enabled(buy_box::kAddControl)}, Options_.stepLimitMs);
        if (!again) return Ended(AppEnd::NeedsPerson, "the add control did not become ready again");
        add = again->element;
    }
}

AppRunEnd AppPageOrder::Checkout() {
    const core::Endpoints& endpoints = Options_.endpoints;
    Page_.Navigate(endpoints.CartStepHost + std::string(basket::kCartPath));
    const std::optional<FoundElement> proceed =
        Wait({checkout::kProceed.Query(), basket::kLoginLink.Query()}, Options_.stepLimitMs);
    if (!proceed || !SameOrigin(proceed->element.url, endpoints.CartStepHost))
        return Ended(AppEnd::NeedsPerson, "no basket");
    if (proceed->query == 1) return Ended(AppEnd::NeedsPerson, "the browser is not signed in");
    Tell(AppStep::Basket, proceed->element.url);
    if (Page_.Press(proceed->element) != browser::PressOutcome::Landed)
        return Ended(AppEnd::NeedsPerson, "the basket did not take the press");

    // The confirmation, or first the remembered member's password page, answered once: after its
    // press the page stands until the login has sent the browser on, so it is not waited for again.
    const std::vector<ElementQuery> finals = Queries(checkout::kFinalControls);
    std::vector<ElementQuery> next = finals;
    next.push_back(login::kPasswordField.Query());
    next.push_back(login::kCodeField.Query());
    std::optional<FoundElement> final = Wait(next, Options_.stepLimitMs);
    if (final && final->query == finals.size()) {
        if (!IsLoginPage(final->element.url, endpoints))
            return Ended(AppEnd::NeedsPerson, "a login kiboro does not know");
        if (!TypeIntoLogin(Page_, final->element, Inputs_.Settings.Password))
            return Ended(AppEnd::NeedsPerson, "the login did not take the typing");
        const std::optional<FoundElement> control =
            Wait({login::kSignInControl.Query()}, Options_.stepLimitMs);
        if (!control || !IsLoginPage(control->element.url, endpoints) ||
            Page_.Press(control->element) != browser::PressOutcome::Landed)
            return Ended(AppEnd::NeedsPerson, "the login did not take the press");
        next = finals;
        next.push_back(login::kCodeField.Query());
        next.push_back(login::kMessage.Query());
        final = Wait(next, Options_.stepLimitMs);
        if (final && final->query == finals.size() + 1)
            return Ended(AppEnd::NeedsPerson, "the login refused: " + Cp932ToUtf8(final->element.text));
    }
    if (!final) return Ended(AppEnd::NeedsPerson, "no final button on the confirmation");
    if (final->query >= finals.size()) return Ended(AppEnd::NeedsPerson, "the login asks for a code");
    if (!SameOrigin(final->element.url, endpoints.CartStepHost))
        return Ended(AppEnd::NeedsPerson, "the confirmation is not the basket application's");
    Tell(AppStep::Confirmation, final->element.url);

    // No mail magazine: the control that clears them all, then any row it left checked.
    if (const std::optional<FoundElement> clear = Wait({checkout::kClearMail.Query()}, 0))
        Page_.Press(clear->element);
    constexpr int kMailRowsAtMost = 20;
    for (int row = 0; row < kMailRowsAtMost; ++row) {
        const std::optional<FoundElement> checked = Wait({checkout::kMailChecked.Query()}, 0);
        if (!checked || Page_.Press(checked->element) != browser::PressOutcome::Landed) break;
    }
    if (Stopped_) return Ended(AppEnd::Stopped, "stopped");

    // Pressed once, whatever follows.
    FinalPressed_ = true;
    if (Page_.Press(final->element) != browser::PressOutcome::Landed)
        return Ended(AppEnd::Unconfirmed, "the final button did not take the press");
    Tell(AppStep::FinalPressed, final->element.url);

    std::vector<ElementQuery> done = Queries(checkout::kCompleteTexts);
    done.push_back(checkout::kMessage.Query());
    const std::optional<FoundElement> end = Wait(done, Options_.completionLimitMs);
    if (!end) return Ended(AppEnd::Unconfirmed, "no completion recognised");
    if (end->query + 1 == done.size())
        return Ended(AppEnd::Unconfirmed, "the confirmation said: " + Cp932ToUtf8(end->element.text));
    return Completed(end->element);
}

AppRunEnd AppPageOrder::AwaitPerson(int limitMs) {
    const std::optional<FoundElement> end = Wait(Queries(checkout::kCompleteTexts), limitMs);
    if (!end) return Ended(AppEnd::NeedsPerson, "the person did not reach the completion");
    return Completed(end->element);
}

AppRunEnd AppPageOrder::Completed(const LiveElement& thanks) {
    Tell(AppStep::Complete, thanks.url);
    AppRunEnd committed = Ended(AppEnd::Committed, {});
    if (const std::optional<FoundElement> number = Wait({checkout::kOrderNumber.Query()}, 0))
        committed.orderNumber = OrderNumberIn(number->element.text);
    return committed;
}

}  // namespace kiboro::order
