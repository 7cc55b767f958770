#pragma once
// Reads one item page in a browser the user never sees: for every item offered on the page its
// code, name, shop, price, time-sale start and option groups. One view reads one page, once.
// A page that carries today's JSON island (AppPageAnchors.h) is read from that island alone, as one
// item with its variants, whatever order forms it also holds; every other page from its forms.

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/Dom.h"
#include "browser/Page.h"
#include "core/Endpoints.h"
#include "core/OneShotTimer.h"
#include "core/OrderItem.h"

namespace kiboro {

class CRakutenIteminfoGetView : public browser::PageListener {
  public:
    static constexpr int kMaxRecords = 100;
    static constexpr std::chrono::milliseconds kReadLimit{15000};

    // How the read ended. Completed with no record in use means the page offered no item.
    // DataUnreadable: a page of today's kind whose JSON island is broken, or missing where the page
    // has the buy box's empty container and no order form.
    enum class Outcome { Reading, Completed, ErrorPage, NavigationError, TimedOut, DataUnreadable };

    // Listens to page and arms timer; both must outlive the view. limit is the time the page has to
    // complete under the requested address.
    CRakutenIteminfoGetView(browser::Page& page, core::OneShotTimer& timer, const core::Endpoints& endpoints,
                            std::chrono::milliseconds limit = kReadLimit);
    ~CRakutenIteminfoGetView() override;
    CRakutenIteminfoGetView(const CRakutenIteminfoGetView&) = delete;
    CRakutenIteminfoGetView& operator=(const CRakutenIteminfoGetView&) = delete;

    // Starts loading url and returns at once; Done() tells when the read has ended.
    void StartRead(const std::string& url);

    // Called once when the read ends, after Done() became true; lets an owner that waits in an
    // event loop leave it without polling.
    void SetDoneCallback(std::function<void()> onDone) { OnDone_ = std::move(onDone); }

    bool Done() const { return Outcome_ != Outcome::Reading; }
    Outcome HowEnded() const { return Outcome_; }
    // In use while ID is not empty, from the first entry on, in the order their codes were first met.
    const std::array<core::OrderItem, kMaxRecords>& Records() const { return Records_; }
    int RecordsInUse() const;

    // browser::PageListener
    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int status) override;

  private:
    void OnTimer();
    void Finish(Outcome outcome);
    void ReadItemPage(const browser::Document& document);
    // Reads the island's item into the first record; false when the page has an island that cannot
    // be read. A page without one is left to the classic reading.
    bool ReadAppPage(const browser::Document& document, std::string_view island);
    void ReadOrderForm(const browser::Document& document, const browser::DomElement& form);
    std::optional<core::ItemOption> ReadSelect(const browser::Document& document,
                                               const browser::DomElement& select) const;
    static void AddRadioChoice(core::OrderItem& record, const std::string& name, const std::string& value);
    core::OrderItem* FindOrAddRecord(const std::string& id);
    void ReadBookPage(const browser::Document& document);
    bool IsOrderFormAction(const std::string& action) const;

    browser::Page& Page_;
    core::OneShotTimer& Timer_;
    core::Endpoints Endpoints_;
    std::chrono::milliseconds Limit_;

    std::array<core::OrderItem, kMaxRecords> Records_;
    std::string PageUrl_;
    std::string TimeSaleText_;
    std::string PriceText_;
    std::string ItemNameText_;
    std::function<void()> OnDone_;
    Outcome Outcome_ = Outcome::Reading;
    bool Started_ = false;
};

}  // namespace kiboro
