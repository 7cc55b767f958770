#pragma once
// Today's item page, basket application and confirmation in memory, for the order run's table: a
// live document of elements that each answer the CSS selectors the model gives them, queries read
// as the browser host reads them (text, within, holds, except, innermost, usable), a clock that
// moves only inside waits, and the marketplace's own behaviour (its basket on the server, its
// answers to presses) as a small model whose quirks each row sets.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/Page.h"
#include "order/AppPageOrder.h"
#include "order/SecondWait.h"
#include "order/UrlOrigin.h"

namespace kiboro::test {

// A live page whose time is nowMs, 0 being the order second.
class FakeLivePage final : public browser::Page {
  public:
    struct Node {
        std::uint64_t handle = 0;
        std::uint64_t parent = 0;
        std::vector<std::string> css;  // the attribute selectors it answers, beside its tag
        std::string text;              // its own text, CP932
        bool disabled = false;
        std::string tag = "DIV";
        std::string value;
        std::string name;  // how calls name it
        std::string url;
    };

    std::int64_t nowMs = -30'000;
    std::string address;
    // "navigate URL", "press NAME", "type NAME TEXT", "choose NAME TEXT", "warm ORIGIN", "wait".
    std::vector<std::string> calls;
    browser::PageListener* listener = nullptr;
    std::function<void(const std::string&)> onNavigate;  // draws the page at the address
    std::function<browser::PressOutcome(Node&)> onPress;

    // Adds an element inside parent (0: the document's top), last among its siblings.
    std::uint64_t Add(std::uint64_t parent, std::string name, std::string tag,
                      std::vector<std::string> css = {}, std::string text = {}, bool disabled = false) {
        Node node{++Next_,        parent, std::move(css),  std::move(text), disabled,
                  std::move(tag), {},     std::move(name), address};
        Nodes_.push_back(std::move(node));
        return Next_;
    }
    Node* Get(std::uint64_t handle) {
        for (Node& node : Nodes_) {
            if (node.handle == handle) return &node;
        }
        return nullptr;
    }
    Node* Named(const std::string& name) {
        for (Node& node : Nodes_) {
            if (node.name == name) return &node;
        }
        return nullptr;
    }
    void Remove(std::uint64_t handle) {
        std::erase_if(Nodes_, [this, handle](const Node& node) { return Inside(node, handle); });
    }
    // A new document (or route): everything drawn is gone.
    void Clear() { Nodes_.clear(); }
    // Runs what at the time atMs (while a wait lets time pass through it).
    void At(std::int64_t atMs, std::function<void()> what) { Events_.emplace(atMs, std::move(what)); }
    // Lets time pass to toMs, running what falls due meanwhile.
    void PassTo(std::int64_t toMs) {
        while (!Events_.empty() && Events_.begin()->first <= toMs) {
            auto event = Events_.extract(Events_.begin());
            nowMs = std::max(nowMs, event.key());
            event.mapped()();
        }
        nowMs = std::max(nowMs, toMs);
    }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    void SetListener(browser::PageListener* l) override { listener = l; }
    void Navigate(const std::string& url) override {
        calls.push_back("navigate " + url);
        nowMs += 150;  // a load
        address = url;
        Clear();
        Looked_.clear();
        if (onNavigate) onNavigate(url);
        if (listener) listener->OnDocumentComplete(url);
    }
    std::shared_ptr<const browser::Document> CurrentDocument() const override { return nullptr; }
    bool SetValue(const browser::Document&, int, const std::string&) override { return false; }
    bool SetChecked(const browser::Document&, int, bool) override { return false; }
    bool SetSelectedIndex(const browser::Document&, int, int) override { return false; }
    bool SetSelected(const browser::Document&, int, bool) override { return false; }
    bool Click(const browser::Document&, int) override { return false; }
    bool Submit(const browser::Document&, int) override { return false; }
    void WarmConnection(const std::string& origin) override { calls.push_back("warm " + origin); }
    std::string Address() const override { return address; }

    std::optional<browser::FoundElement> WaitForElement(const std::vector<browser::ElementQuery>& queries,
                                                        int limitMs) override {
        const std::int64_t until = nowMs + std::max(limitMs, 0);
        for (;;) {
            if (auto found = Look(queries)) return found;
            if (Events_.empty() || Events_.begin()->first > until) break;
            PassTo(Events_.begin()->first);
        }
        nowMs = until;
        return std::nullopt;
    }
    std::vector<browser::LiveElement> FindAll(const browser::ElementQuery& query) override {
        std::vector<browser::LiveElement> out;
        for (const Node* node : InOrder()) {
            if (Finds(query, *node)) out.push_back(Describe(*node));
        }
        return out;
    }
    browser::PressOutcome Press(const browser::LiveElement& element) override {
        Node* node = Get(element.handle);
        if (!node) return browser::PressOutcome::NotSent;
        calls.push_back("press " + node->name);
        return onPress ? onPress(*node) : browser::PressOutcome::Landed;
    }
    bool Type(const browser::LiveElement& element, const std::string& text,
              const std::string& origin) override {
        Node* node = Get(element.handle);
        if (!node || (!origin.empty() && !order::SameOrigin(address, origin))) return false;
        calls.push_back("type " + node->name + " " + text);
        node->value = text;
        return true;
    }
    bool Choose(const browser::LiveElement& element, const std::string& optionText) override {
        Node* node = Get(element.handle);
        if (!node) return false;
        calls.push_back("choose " + node->name + " " + optionText);
        node->value = optionText;
        return true;
    }

    // Everything the element holds, as a browser's innerText gives it.
    std::string TextOf(const Node& node) const {
        std::string text = node.text;
        for (const Node* child : InOrder()) {
            if (child->parent != node.handle) continue;
            const std::string inner = TextOf(*child);
            if (!inner.empty()) text += (text.empty() ? "" : " ") + inner;
        }
        return text;
    }

  private:
    static std::string Squeezed(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool lead = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
            if (lead && i + 1 < text.size()) {
                if (!(c == 0x81 && text[i + 1] == '\x40')) out += text.substr(i, 2);
                ++i;
            } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
                out += text[i];
            }
        }
        return out;
    }
    static bool TextMatches(browser::TextMatch match, const std::string& wanted, const std::string& text) {
        const std::string have = Squeezed(text);
        const std::string want = Squeezed(wanted);
        switch (match) {
            case browser::TextMatch::Any:
                return true;
            case browser::TextMatch::NonEmpty:
                return !have.empty();
            case browser::TextMatch::Exact:
                return have == want;
            case browser::TextMatch::Contains:
                return have.find(want) != std::string::npos;
            case browser::TextMatch::EndsWith:
                return have.size() >= want.size() &&
                       have.compare(have.size() - want.size(), want.size(), want) == 0;
        }
        return false;
    }
    // One selector of the forms the tables use: "TAG", "[attr...]" or "TAG[attr...]" as the model
    // lists it for the element (a tag alone needs no listing), "*", and "ANCESTOR SELECTOR".
    bool SelectorMatches(const std::string& selector, const Node& node) const {
        const std::size_t space = selector.rfind(' ');
        if (space != std::string::npos) {
            if (!SelectorMatches(selector.substr(space + 1), node)) return false;
            const std::string ancestor = selector.substr(0, space);
            if (ancestor == "body") return true;
            for (const Node* at = Parent(node); at; at = Parent(*at)) {
                if (SelectorMatches(ancestor, *at)) return true;
            }
            return false;
        }
        if (selector == "*") return true;
        std::string tag = node.tag;
        std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
        return selector == tag || std::find(node.css.begin(), node.css.end(), selector) != node.css.end();
    }
    // css is a list of selectors; one that ends in the usable condition asks for an enabled element.
    bool CssMatches(const std::string& css, const Node& node) const {
        static const std::string kUsable = ":not([disabled]):not([aria-disabled=true])";
        for (std::size_t from = 0; from <= css.size();) {
            std::size_t to = css.find(", ", from);
            if (to == std::string::npos) to = css.size();
            std::string part = css.substr(from, to - from);
            bool usable = false;
            if (part.size() > kUsable.size() && part.ends_with(kUsable)) {
                part.resize(part.size() - kUsable.size());
                usable = true;
            }
            if (SelectorMatches(part, node) && !(usable && node.disabled)) return true;
            from = to + 2;
        }
        return false;
    }
    const Node* Parent(const Node& node) const {
        for (const Node& other : Nodes_) {
            if (other.handle == node.parent) return &other;
        }
        return nullptr;
    }
    bool Fits(const std::string& css, const std::string& text, browser::TextMatch match,
              const Node& node) const {
        return CssMatches(css, node) && TextMatches(match, text, TextOf(node));
    }
    bool FitsQuery(const browser::ElementQuery& query, const Node& node) const {
        if (!Fits(query.css, query.text, query.match, node)) return false;
        for (const browser::ElementQuery::Holding& holding : query.holds) {
            const bool held = std::any_of(Nodes_.begin(), Nodes_.end(), [&](const Node& inner) {
                return inner.handle != node.handle && Inside(inner, node.handle) &&
                       Fits(holding.css, holding.text, holding.match, inner);
            });
            if (!held) return false;
        }
        return true;
    }
    bool Finds(const browser::ElementQuery& query, const Node& node) const {
        if (query.within != 0 && (node.handle == query.within || !Inside(node, query.within))) return false;
        if (!FitsQuery(query, node)) return false;
        const auto looked = Looked_.find(node.handle);
        if (std::find(query.except.begin(), query.except.end(), node.handle) != query.except.end() &&
            looked != Looked_.end() && looked->second == TextOf(node))
            return false;
        // The innermost: no element inside it fits as well.
        return std::none_of(Nodes_.begin(), Nodes_.end(), [&](const Node& inner) {
            return inner.handle != node.handle && Inside(inner, node.handle) && FitsQuery(query, inner);
        });
    }
    std::optional<browser::FoundElement> Look(const std::vector<browser::ElementQuery>& queries) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            for (const Node* node : InOrder()) {
                if (Finds(queries[q], *node)) return browser::FoundElement{q, Describe(*node)};
            }
        }
        return std::nullopt;
    }
    browser::LiveElement Describe(const Node& node) {
        Looked_[node.handle] = TextOf(node);
        return {node.handle, node.url, node.tag, TextOf(node), node.value, node.disabled};
    }
    bool Inside(const Node& node, std::uint64_t handle) const {
        for (const Node* at = &node; at; at = Parent(*at)) {
            if (at->handle == handle) return true;
        }
        return false;
    }
    // Document order: each element before what it holds, siblings as added.
    std::vector<const Node*> InOrder() const {
        std::vector<const Node*> out;
        std::function<void(std::uint64_t)> walk = [&](std::uint64_t parent) {
            for (const Node& node : Nodes_) {
                if (node.parent != parent) continue;
                out.push_back(&node);
                walk(node.handle);
            }
        };
        walk(0);
        return out;
    }

    std::vector<Node> Nodes_;
    std::uint64_t Next_ = 0;
    std::multimap<std::int64_t, std::function<void()>> Events_;
    std::map<std::uint64_t, std::string> Looked_;
};

// The wait for the order second: time passes to it (0).
class FakeSecondWait final : public order::SecondWait {
  public:
    explicit FakeSecondWait(FakeLivePage& page) : Page_(page) {}
    bool WaitUntil(std::int64_t, const order::LeadAction& lead) override {
        Page_.calls.push_back("wait");
        if (Aborted_) return false;
        Page_.PassTo(-std::chrono::duration_cast<std::chrono::milliseconds>(lead.before).count());
        if (lead.run) lead.run();
        Page_.PassTo(0);
        return !Aborted_;
    }
    void Abort() override { Aborted_ = true; }

  private:
    FakeLivePage& Page_;
    bool Aborted_ = false;
};

// The window's limit on the page's clock.
class FakeDeadline final : public order::RunDeadline {
  public:
    FakeDeadline(const FakeLivePage& page, std::int64_t endMs) : Page_(page), EndMs_(endMs) {}
    int LeftMs() const override { return static_cast<int>(std::max<std::int64_t>(EndMs_ - Page_.nowMs, 0)); }
    void ExtendTo(int ms) override { EndMs_ = std::max(EndMs_, Page_.nowMs + ms); }

  private:
    const FakeLivePage& Page_;
    std::int64_t EndMs_;
};

}  // namespace kiboro::test
