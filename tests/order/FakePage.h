#pragma once
// A recording stand-in for the browser: documents are built in memory, every navigation and write
// is recorded as one line, and writes change the snapshot as the real page does.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/Page.h"
#include "order/SecondWait.h"
#include "order/UrlOrigin.h"

namespace kiboro::test {

// Builds a document element by element, in document order.
class DocBuilder {
  public:
    explicit DocBuilder(std::string url = "http://item.example/shop/item/") { Doc_.url = std::move(url); }

    DocBuilder& Source(std::string source) {
        Doc_.source = std::move(source);
        return *this;
    }
    int Form(std::string action) {
        browser::DomElement e;
        e.kind = browser::DomElement::Kind::Form;
        e.tagName = "FORM";
        e.action = std::move(action);
        return Add(std::move(e), -1);
    }
    int Input(int form, std::string type, std::string name, std::string value = "", std::string src = "") {
        browser::DomElement e;
        e.kind = browser::DomElement::Kind::Input;
        e.tagName = "INPUT";
        e.type = std::move(type);
        e.name = std::move(name);
        e.value = std::move(value);
        e.src = std::move(src);
        return Add(std::move(e), form);
    }
    int Checked(int form, std::string type, std::string name, std::string value = "on") {
        const int i = Input(form, std::move(type), std::move(name), std::move(value));
        Doc_.all[static_cast<std::size_t>(i)].checked = true;
        return i;
    }
    int Select(int form, std::string name, const std::vector<std::string>& values) {
        browser::DomElement e;
        e.kind = browser::DomElement::Kind::Select;
        e.tagName = "SELECT";
        e.name = std::move(name);
        e.selectedIndex = 0;
        const int select = Add(std::move(e), form);
        for (std::size_t k = 0; k < values.size(); ++k) {
            browser::DomElement o;
            o.kind = browser::DomElement::Kind::Option;
            o.tagName = "OPTION";
            o.value = values[k];
            o.text = values[k];
            o.index = static_cast<int>(k);
            o.selected = k == 0;
            Doc_.all[static_cast<std::size_t>(select)].options.push_back(static_cast<int>(Doc_.all.size()));
            Doc_.all.push_back(std::move(o));
        }
        return select;
    }
    browser::Document Build() const { return Doc_; }

  private:
    int Add(browser::DomElement e, int form) {
        const int index = static_cast<int>(Doc_.all.size());
        Doc_.all.push_back(std::move(e));
        if (form >= 0) Doc_.all[static_cast<std::size_t>(form)].controls.push_back(index);
        return index;
    }
    browser::Document Doc_;
};

class FakePage final : public browser::Page {
  public:
    // Every navigation and every write or action that reached the page, one line each:
    // "navigate URL", "value I TEXT", "checked I 0|1", "selectedIndex I N", "selected I 0|1",
    // "click I", "submit I", "warm ORIGIN", and on the live document "press H", "type H TEXT", "choose H
    // TEXT" (H the element's handle). Waits add "wait T" (FakeWait), and run the lead action before they
    // return. An action on a snapshot that is no longer current, or on an element removed or of another kind,
    // is not recorded and fails; so does a press or typing on a live element hidden since, and a typing
    // bound to an origin other than address's.
    std::vector<std::string> calls;
    // The origin each typing recorded in calls was bound to, in order (empty: none).
    std::vector<std::string> typeOrigins;
    browser::PageListener* listener = nullptr;

    void SetListener(browser::PageListener* l) override { listener = l; }
    void Navigate(const std::string& url) override { calls.push_back("navigate " + url); }
    std::shared_ptr<const browser::Document> CurrentDocument() const override { return Doc_; }

    bool SetValue(const browser::Document& doc, int i, const std::string& value) override {
        browser::DomElement* e = Reach(doc, i, browser::DomElement::Kind::Input);
        if (!e) return false;
        calls.push_back("value " + std::to_string(i) + " " + value);
        e->value = value;
        return true;
    }
    bool SetChecked(const browser::Document& doc, int i, bool checked) override {
        browser::DomElement* e = Reach(doc, i, browser::DomElement::Kind::Input);
        if (!e) return false;
        calls.push_back("checked " + std::to_string(i) + (checked ? " 1" : " 0"));
        e->checked = checked;
        return true;
    }
    bool SetSelectedIndex(const browser::Document& doc, int i, int index) override {
        browser::DomElement* e = Reach(doc, i, browser::DomElement::Kind::Select);
        if (!e) return false;
        calls.push_back("selectedIndex " + std::to_string(i) + " " + std::to_string(index));
        e->selectedIndex = index;
        return true;
    }
    bool SetSelected(const browser::Document& doc, int i, bool selected) override {
        browser::DomElement* e = Reach(doc, i, browser::DomElement::Kind::Option);
        if (!e) return false;
        calls.push_back("selected " + std::to_string(i) + (selected ? " 1" : " 0"));
        e->selected = selected;
        return true;
    }
    bool Click(const browser::Document& doc, int i) override {
        const browser::DomElement* at = doc.At(i);
        if (!at || !Reach(doc, i, at->kind)) return false;
        calls.push_back("click " + std::to_string(i));
        return true;
    }
    bool Submit(const browser::Document& doc, int i) override {
        if (!Reach(doc, i, browser::DomElement::Kind::Form)) return false;
        calls.push_back("submit " + std::to_string(i));
        return true;
    }
    void WarmConnection(const std::string& origin) override { calls.push_back("warm " + origin); }
    std::string Address() const override { return address; }

    // The first query that finds a shown element; else duringElementWait runs once (what the page
    // draws meanwhile) and the queries look again; else nothing, as at the end of the limit.
    std::optional<browser::FoundElement> WaitForElement(const std::vector<browser::ElementQuery>& queries,
                                                        int) override {
        if (auto found = Look(queries)) return found;
        if (duringElementWait) std::exchange(duringElementWait, nullptr)();
        return Look(queries);
    }
    std::vector<browser::LiveElement> FindAll(const browser::ElementQuery& query) override {
        std::vector<browser::LiveElement> out;
        for (const Shown_& shown : Live_) {
            if (Finds(query, shown)) out.push_back(shown.element);
        }
        return out;
    }
    // A press on a shown element lands (or has the outcome nextPress sets, once); on any other,
    // nothing is sent.
    browser::PressOutcome Press(const browser::LiveElement& e) override {
        if (!Shown(e.handle)) return browser::PressOutcome::NotSent;
        calls.push_back("press " + std::to_string(e.handle));
        if (onPress) onPress(e.handle);
        return std::exchange(nextPress, browser::PressOutcome::Landed);
    }
    bool Type(const browser::LiveElement& e, const std::string& text,
              const std::string& origin = {}) override {
        if (!Shown(e.handle) || (!origin.empty() && !order::SameOrigin(address, origin))) return false;
        calls.push_back("type " + std::to_string(e.handle) + " " + text);
        typeOrigins.push_back(origin);
        return true;
    }
    bool Choose(const browser::LiveElement& e, const std::string& optionText) override {
        if (!Shown(e.handle)) return false;
        calls.push_back("choose " + std::to_string(e.handle) + " " + optionText);
        return true;
    }

    // The live document: the address it stands at, and the elements it shows, each found by a query
    // equal to the one it is shown under (within aside), inside the shown element of handle parent
    // (0: none), which a query within an element finds it in.
    std::string address;
    void Show(const browser::ElementQuery& query, browser::LiveElement e, std::uint64_t parent = 0) {
        if (e.url.empty()) e.url = address;
        Live_.push_back({query, std::move(e), parent});
    }
    // Takes the element out, and what is shown inside it.
    void Hide(std::uint64_t handle) {
        std::vector<std::uint64_t> gone;
        for (const Shown_& shown : Live_) {
            if (Inside(shown, handle)) gone.push_back(shown.element.handle);
        }
        std::erase_if(Live_, [&gone](const Shown_& shown) {
            return std::find(gone.begin(), gone.end(), shown.element.handle) != gone.end();
        });
    }
    std::function<void()> duringElementWait;
    // Runs after each press: what the page does when pressed (show the next step, move on).
    std::function<void(std::uint64_t)> onPress;
    // The outcome of the next press on a shown element.
    browser::PressOutcome nextPress = browser::PressOutcome::Landed;

    // Makes doc the current document (without an event).
    void Load(browser::Document doc) {
        Doc_ = std::make_shared<browser::Document>(std::move(doc));
        Removed_.clear();
    }
    // Makes doc current and reports its completion, as the browser does once a page has loaded.
    void Complete(browser::Document doc) {
        const std::string url = doc.url;
        Load(std::move(doc));
        if (listener) listener->OnDocumentComplete(url);
    }
    void FailNavigation(const std::string& url) {
        if (listener) listener->OnNavigateError(url, 0);
    }
    // The page's own script takes the element at index i of the current snapshot out of the document.
    void Remove(int i) { Removed_.push_back(i); }

    // The calls of one kind ("submit", "navigate", ...), in order.
    std::vector<std::string> CallsOf(const std::string& kind) const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.rfind(kind + " ", 0) == 0) out.push_back(c);
        }
        return out;
    }

    // Runs once, at the next write or action, before the page looks at it: events that arrive while
    // the browser carries an action out.
    std::function<void()> duringAction;

  private:
    struct Shown_ {
        browser::ElementQuery query;
        browser::LiveElement element;
        std::uint64_t parent = 0;
    };

    std::optional<browser::FoundElement> Look(const std::vector<browser::ElementQuery>& queries) const {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            for (const Shown_& shown : Live_) {
                if (Finds(queries[q], shown)) return browser::FoundElement{q, shown.element};
            }
        }
        return std::nullopt;
    }
    bool Finds(browser::ElementQuery query, const Shown_& shown) const {
        const std::uint64_t within = std::exchange(query.within, 0);
        return query == shown.query &&
               (within == 0 || (shown.element.handle != within && Inside(shown, within)));
    }
    // Whether shown is the shown element of handle or sits inside it.
    bool Inside(const Shown_& shown, std::uint64_t handle) const {
        for (const Shown_* at = &shown; at; at = Find(at->parent)) {
            if (at->element.handle == handle) return true;
        }
        return false;
    }
    const Shown_* Find(std::uint64_t handle) const {
        if (handle == 0) return nullptr;
        const auto it = std::find_if(Live_.begin(), Live_.end(), [handle](const Shown_& shown) {
            return shown.element.handle == handle;
        });
        return it == Live_.end() ? nullptr : &*it;
    }
    bool Shown(std::uint64_t handle) const { return Find(handle) != nullptr; }

    browser::DomElement* Reach(const browser::Document& doc, int i, browser::DomElement::Kind kind) {
        if (duringAction) std::exchange(duringAction, nullptr)();
        if (&doc != Doc_.get() || !doc.At(i) || doc.At(i)->kind != kind) return nullptr;
        if (std::find(Removed_.begin(), Removed_.end(), i) != Removed_.end()) return nullptr;
        return &Doc_->all[static_cast<std::size_t>(i)];
    }

    std::shared_ptr<browser::Document> Doc_;
    std::vector<int> Removed_;
    std::vector<Shown_> Live_;
};

// A wait that returns at once (or runs duringWait first, to play events that arrive meanwhile).
class FakeWait final : public order::SecondWait {
  public:
    explicit FakeWait(FakePage& page) : Page_(page) {}
    std::function<void()> duringWait;

    bool WaitUntil(std::int64_t orderTime, const order::LeadAction& lead) override {
        Page_.calls.push_back("wait " + std::to_string(orderTime));
        if (Aborted_) return false;
        if (lead.run) lead.run();
        if (duringWait) {
            auto run = std::move(duringWait);
            duringWait = nullptr;
            run();
        }
        return !Aborted_;
    }
    void Abort() override { Aborted_ = true; }

  private:
    FakePage& Page_;
    bool Aborted_ = false;
};

}  // namespace kiboro::test
