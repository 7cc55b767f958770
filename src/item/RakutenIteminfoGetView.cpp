/*
 * Drives one hidden page load and turns the finished document into order records. StartRead clears
 * the state, arms the timer and navigates; the read then ends through OnDocumentComplete,
 * OnNavigateError or OnTimer, and whichever comes first settles the outcome in Finish. A complete
 * document goes to one of three readers: book page, JSON island or classic order forms. Each
 * builds an OrderItem and merges it into the entry FindOrAddRecord gives for its code. The classic
 * reader also passes span texts to later forms through member fields, so there the order of the
 * elements matters.
 */
#include "item/RakutenIteminfoGetView.h"

#include <string_view>

#include "item/AppPageAnchors.h"
#include "item/ItemIsland.h"
#include "item/ItemText.h"
#include "item/PageSource.h"
#include "item/TimeSale.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/UrlEncode.h"

namespace kiboro {

using core::ItemOption;
using core::OrderItem;

namespace {

using browser::Document;
using browser::DomElement;
using item_text::ContainsEndpoint;
using item_text::kBooksShopName;
using item_text::kErrorPageTitle;
using item_text::kYen;
using item_text::ReplaceAll;

// '<' is 0x3C, below the CP932 trail bytes (from 0x40), so a match cannot begin inside a
// double-byte character.
std::string LineBreakTagsToSpaces(std::string_view text) {
    return ReplaceAll(ReplaceAll(text, "<br>", " "), "<BR>", " ");
}

// A span's inner text gives a line-break element as a line feed (white space in the markup is
// collapsed to spaces), so the line breaks of a span's name stand for its <br> tags.
std::string SpanNameText(std::string_view innerText) {
    // The pair "\r\n" goes first so that it gives one space; replacing "\n" and "\r" singly would
    // make two of it.
    return ReplaceAll(ReplaceAll(ReplaceAll(LineBreakTagsToSpaces(innerText), "\r\n", " "), "\n", " "), "\r",
                      " ");
}

// CR and LF never occur as trail bytes, so removing them byte-wise keeps every character whole.
std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

std::string TrimAsciiSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // For "  12 " first is 2 and the last kept position is 3, so the length is 3 - 2 + 1 = 2.
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// Form values carry EUC-JP text percent-encoded.
std::string DecodeFormValue(const std::string& value) { return ConvertEucToSjis(CURLEncode().Decode(value)); }

bool IsTag(const DomElement& element, std::string_view tag) {
    return EqualsIgnoreAsciiCase(element.tagName, tag);
}

}  // namespace

CRakutenIteminfoGetView::CRakutenIteminfoGetView(browser::Page& page, core::OneShotTimer& timer,
                                                 const core::Endpoints& endpoints,
                                                 std::chrono::milliseconds limit)
    : Page_(page), Timer_(timer), Endpoints_(endpoints), Limit_(limit) {
    Page_.SetListener(this);
}

CRakutenIteminfoGetView::~CRakutenIteminfoGetView() {
    // The timer's callback and the page both hold this, so both are released before the members
    // go.
    Timer_.Stop();
    Page_.SetListener(nullptr);
}

void CRakutenIteminfoGetView::StartRead(const std::string& url) {
    PageUrl_ = url;
    Outcome_ = Outcome::Reading;
    Started_ = true;
    TimeSaleText_.clear();
    PriceText_.clear();
    ItemNameText_.clear();
    // An empty ID marks an entry as free, so this empties the whole table.
    Records_.fill(OrderItem{});
    // Armed before Navigate, so an event raised from within that call already finds the read under
    // way and its timer running.
    Timer_.Start(Limit_, [this] { OnTimer(); });
    Page_.Navigate(PageUrl_);
}

// FindOrAddRecord takes the first free entry, so those in use stand without gaps from 0 and the
// first empty ID ends the count; a full table gives 100.
int CRakutenIteminfoGetView::RecordsInUse() const {
    int n = 0;
    while (n < kMaxRecords && !Records_[static_cast<std::size_t>(n)].ID.empty()) ++n;
    return n;
}

void CRakutenIteminfoGetView::Finish(Outcome outcome) {
    Timer_.Stop();
    // Set before the callback, which may ask Done() or HowEnded().
    Outcome_ = outcome;
    if (OnDone_) OnDone_();
}

void CRakutenIteminfoGetView::OnTimer() {
    // The first ending stands: a timer that fires after it changes nothing and does not call
    // OnDone_ again.
    if (Started_ && !Done()) Finish(Outcome::TimedOut);
}

// The browser goes on with the page; only the read ends.
void CRakutenIteminfoGetView::OnNavigateError(const std::string& /*url*/, int /*status*/) {
    if (Started_ && !Done()) Finish(Outcome::NavigationError);
}

void CRakutenIteminfoGetView::OnDocumentComplete(const std::string& url) {
    // A page that arrives under another address (a redirect target, a page reached by script)
    // is not the one asked for; the time limit ends such a read.
    if (!Started_ || Done() || !EqualsIgnoreAsciiCase(url, PageUrl_)) return;
    // Every path from here ends in Finish, so the time limit covers the loading and not the
    // reading.
    Timer_.Stop();

    const std::shared_ptr<const Document> document = Page_.CurrentDocument();
    // Without a document the read counts as completed with no record, the same as a page that
    // offers no item.
    if (document == nullptr) {
        Finish(Outcome::Completed);
        return;
    }
    // The source is EUC-JP and the title constant CP932, so the source is converted before the
    // search. This comes before the readers, so an error page leaves no records.
    if (ContainsCp932(ConvertEucToSjis(document->source), kErrorPageTitle)) {
        Finish(Outcome::ErrorPage);
        return;
    }
    PriceText_.clear();
    TimeSaleText_.clear();
    namespace island = app_page::island;
    // The requested address decides first: a page on the books host is read as a book page even if
    // it holds an island.
    if (ContainsEndpoint(PageUrl_, Endpoints_.BooksHost.host)) {
        ReadBookPage(*document);
    } else if (const std::optional<std::string_view> json =
                   FindScriptText(document->source, island::kId, island::kType)) {
        if (!ReadAppPage(*document, *json)) {
            Finish(Outcome::DataUnreadable);
            return;
        }
    } else {
        ReadItemPage(*document);
        // Tested only after the forms have been read, so a page with the container and a usable
        // order form still counts as read.
        if (RecordsInUse() == 0 && HasElementWithId(document->source, island::kBuyBoxContainerId)) {
            Finish(Outcome::DataUnreadable);
            return;
        }
    }

    for (OrderItem& record : Records_) {
        if (record.ID.empty()) break;
        // The tags become spaces first, then bare line breaks vanish: "A<br>\nB" turns into "A
        // \nB" and then "A B".
        record.Name = WithoutLineBreaks(LineBreakTagsToSpaces(record.Name));
    }
    Finish(Outcome::Completed);
}

// Goes through the elements once, in order. Spans leave their texts in member fields and the next
// order form picks them up, so a span that follows a form counts for a later one. A later span of
// the same class replaces the earlier text.
void CRakutenIteminfoGetView::ReadItemPage(const Document& document) {
    for (const DomElement& element : document.all) {
        if (element.kind == DomElement::Kind::Form) {
            ReadOrderForm(document, element);
            continue;
        }
        if (!IsTag(element, "span")) continue;
        if (EqualsIgnoreAsciiCase(element.className, "time_sale")) {
            TimeSaleText_ = element.innerText;
        } else if (EqualsIgnoreAsciiCase(element.className, "price2")) {
            // A price2 span without the yen sign is passed over and leaves an earlier price in
            // place.
            if (ContainsCp932(element.innerText, kYen)) PriceText_ = TrimAsciiSpace(element.innerText);
        } else if (EqualsIgnoreAsciiCase(element.className, "item_name")) {
            // Unlike time sale and price, this text is not used up: it serves all following forms
            // until another item_name span replaces it.
            ItemNameText_ = SpanNameText(element.innerText);
        }
    }
}

bool CRakutenIteminfoGetView::ReadAppPage(const Document& document, std::string_view island) {
    // The page is EUC-JP; JSON is read as UTF-8.
    std::optional<OrderItem> item = ReadItemIsland(Cp932ToUtf8(ConvertEucToSjis(island)));
    // Returns before any record is touched, so the caller can report unreadable data with the
    // table still empty.
    if (!item) return false;
    item->URL = PageUrl_;
    // Each run of text is converted by itself for the comparison, since the notice constant is
    // CP932 while FindText hands out views into the EUC-JP source.
    const std::optional<std::string_view> notice = FindText(document.source, [](std::string_view text) {
        return ContainsCp932(ConvertEucToSjis(text), app_page::island::kBeforeSaleText);
    });
    if (notice) item->SaleNotice = ConvertEucToSjis(*notice);
    if (OrderItem* entry = FindOrAddRecord(item->ID)) core::MergeInto(*item, *entry);
    return true;
}

bool CRakutenIteminfoGetView::IsOrderFormAction(const std::string& action) const {
    return core::IsOnHost(action, Endpoints_.OrderStepHost) ||
           core::IsOnHost(action, Endpoints_.ReserveStepHost) ||
           core::IsOnHost(action, Endpoints_.AskStepHost);
}

void CRakutenIteminfoGetView::ReadOrderForm(const Document& document, const DomElement& form) {
    // Leaves before the span texts are taken, so a search or login form between them and the order
    // form does not use them up.
    if (!IsOrderFormAction(form.action)) return;

    OrderItem record;
    record.URL = PageUrl_;
    record.OrderCnt = 1;

    // The spans before a form feed it: time sale and price are used up by the first order form.
    if (!TimeSaleText_.empty()) {
        // A text that gives no valid time yields 0 for both fields and is used up all the same.
        const std::int64_t start = TimeSaleStartToEpoch(TimeSaleText_);
        record.SaleStart = start;
        record.OrderTime = start;
        TimeSaleText_.clear();
    }
    if (!PriceText_.empty()) {
        record.Price = PriceText_;
        PriceText_.clear();
    }

    for (int index : form.controls) {
        const DomElement* control = document.At(index);
        if (control == nullptr) continue;
        if (control->kind == DomElement::Kind::Select) {
            std::optional<ItemOption> option = ReadSelect(document, *control);
            // ReadSelect gives nothing for the quantity field; options beyond kMaxOptions are
            // dropped while the form's other fields are still read.
            if (option && record.OptionCount < core::kMaxOptions)
                record.Options[static_cast<std::size_t>(record.OptionCount++)] = std::move(*option);
            continue;
        }
        // Empty values are skipped, so they cannot overwrite a field already read; of several
        // filled inputs with one name the last counts.
        if (control->kind != DomElement::Kind::Input || control->name.empty() || control->value.empty())
            continue;
        // Tested before the names, so a radio button called item_id becomes an option and not the
        // item's code.
        if (EqualsIgnoreAsciiCase(control->type, "radio")) {
            AddRadioChoice(record, control->name, control->value);
        } else if (control->name == "item_id") {
            record.ID = control->value;
        } else if (control->name == "shopurl") {
            record.ShopURL = control->value;
        } else if (control->name == "shop_name") {
            record.ShopName = DecodeFormValue(control->value);
        } else if (control->name == "item_name") {
            record.Name = DecodeFormValue(control->value);
        }
    }

    if (record.ID.empty()) return;
    OrderItem* entry = FindOrAddRecord(record.ID);
    if (entry == nullptr) return;  // 100 other codes already taken
    // The form's own item_name goes first; the span's name only fills the gap.
    if (!ItemNameText_.empty() && record.Name.empty()) record.Name = ItemNameText_;
    core::MergeInto(record, *entry);
}

std::optional<ItemOption> CRakutenIteminfoGetView::ReadSelect(const Document& document,
                                                              const DomElement& select) const {
    // "units" is the quantity field, not an option of the item.
    if (EqualsIgnoreAsciiCase(select.name, "units")) return std::nullopt;
    ItemOption option;
    option.Type = "select";
    option.Name = select.name;
    int previousIndex = -1;
    for (int index : select.options) {
        const DomElement* choice = document.At(index);
        if (choice == nullptr || choice->kind != DomElement::Kind::Option) continue;
        // A choice index lower than the one before ends the list: with indexes 0, 1, 2, 0 the
        // first three choices are taken. An equal index does not end it.
        if (choice->index < previousIndex) break;
        previousIndex = choice->index;
        option.ChoiceValues.push_back(choice->value);
        option.ChoiceTexts.push_back(choice->text);
    }
    return option;
}

// Gathers the buttons of one name, ASCII case ignored, into one option: "Color"/"red" and then
// "color"/"blue" give the option "Color" with the choices red and blue.
void CRakutenIteminfoGetView::AddRadioChoice(OrderItem& record, const std::string& name,
                                             const std::string& value) {
    if (name.empty()) return;
    ItemOption* group = nullptr;
    for (ItemOption& option : record.UsedOptions()) {
        if (EqualsIgnoreAsciiCase(option.Name, name)) {
            group = &option;
            break;
        }
    }
    if (group == nullptr) {
        // Only a new group is refused when the options are full; choices of a group already there
        // are still added above this limit.
        if (record.OptionCount >= core::kMaxOptions) return;
        group = &record.Options[static_cast<std::size_t>(record.OptionCount++)];
        *group = ItemOption{};
        group->Name = name;
        group->Type = "radio";
    }
    group->ChoiceValues.push_back(value);
    // The value stands for the text too, as no label is read for a radio button.
    group->ChoiceTexts.push_back(value);
}

// Entries fill from the front, so meeting a free one proves the code is not further on. Writing
// the ID marks the entry as taken at once. Codes match with ASCII case ignored; null means all
// entries hold other codes.
OrderItem* CRakutenIteminfoGetView::FindOrAddRecord(const std::string& id) {
    for (OrderItem& entry : Records_) {
        if (entry.ID.empty()) {
            entry.ID = id;
            return &entry;
        }
        if (EqualsIgnoreAsciiCase(entry.ID, id)) return &entry;
    }
    return nullptr;
}

void CRakutenIteminfoGetView::ReadBookPage(const Document& document) {
    OrderItem record;
    record.URL = PageUrl_;
    record.ShopName = std::string(kBooksShopName);
    record.OrderCnt = 1;

    // Becomes true at the product's div and stays so: everything after it in the document is
    // looked at, not just what the div contains.
    bool inProduct = false;
    for (const DomElement& element : document.all) {
        if (!inProduct) {
            inProduct =
                IsTag(element, "div") && element.id == "productInfo" && element.className == "hproduct";
            if (!inProduct) continue;
        }
        if (IsTag(element, "span")) {
            if (element.className == "fn") {
                record.ID = "-";
                record.Name = element.innerText;
            } else if (element.className == "subTitle") {
                record.Name += " " + element.innerText;
            } else if (element.className == "price") {
                record.Price = element.innerText;
                // A bare "1,575" gets the yen sign appended; a price that has one stays as it is.
                if (!ContainsCp932(record.Price, kYen)) record.Price += kYen;
            }
        } else if (IsTag(element, "input") && element.name == "item_id" && element.type == "hidden") {
            record.ID = element.value;
            // The hidden item_id ends the reading, so spans after it have no effect.
            break;
        }
    }

    if (record.ID.empty()) return;
    if (OrderItem* entry = FindOrAddRecord(record.ID)) core::MergeInto(record, *entry);
}

}  // namespace kiboro
