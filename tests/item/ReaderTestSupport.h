/*
 * Builds browser documents in memory and plays them to a page listener without a browser engine.
 * DocumentBuilder appends every element to one flat vector and ties them together by index: a form
 * holds the indices of its controls, a select those of its options. The finished Doc is handed to
 * FakePage::Complete, which stores it, marks a document as present and then calls the listener, so
 * the listener has to be set first to hear of it. Navigate only records the address; no document
 * arrives until the test calls Complete.
 */
#pragma once
// Hand-built document snapshots, a page that hands them to the reader, and a timer fired by hand.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "browser/Dom.h"
#include "browser/Page.h"
#include "support/ManualTimer.h"

namespace kiboro::testing_support {

class DocumentBuilder {
  public:
    using DomElement = browser::DomElement;

    // Returns the element's index in Doc.all, the handle that At and the form and select
    // parameters take.
    int Element(const std::string& tag, const std::string& className = {}, const std::string& id = {}) {
        DomElement e;
        e.tagName = tag;
        e.className = className;
        e.id = id;
        return Add(std::move(e));
    }
    int Span(const std::string& className, const std::string& text) {
        DomElement e;
        e.tagName = "SPAN";
        e.className = className;
        e.innerText = text;
        return Add(std::move(e));
    }
    int Form(const std::string& action) {
        DomElement e;
        e.kind = DomElement::Kind::Form;
        e.tagName = "FORM";
        e.action = action;
        return Add(std::move(e));
    }
    // An input; when form is not -1 it joins that form's controls.
    int Input(int form, const std::string& name, const std::string& value,
              const std::string& type = "hidden") {
        DomElement e;
        e.kind = DomElement::Kind::Input;
        e.tagName = "INPUT";
        e.name = name;
        e.value = value;
        e.type = type;
        return Join(form, Add(std::move(e)));
    }
    // A select with its options as (value, text) pairs, numbered from 0.
    int Select(int form, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& choices) {
        DomElement e;
        e.kind = DomElement::Kind::Select;
        e.tagName = "SELECT";
        e.name = name;
        // The select goes in before its options because AddOption needs its index. With two
        // choices, a select at index 4 has its options at 5 and 6.
        const int select = Join(form, Add(std::move(e)));
        int position = 0;
        for (const auto& [value, text] : choices) AddOption(select, value, text, position++);
        return select;
    }
    int AddOption(int select, const std::string& value, const std::string& text, int position) {
        DomElement o;
        o.kind = DomElement::Kind::Option;
        o.tagName = "OPTION";
        o.value = value;
        o.text = text;
        o.index = position;
        const int option = Add(std::move(o));
        // The select is looked up by index after Add, since the push into Doc.all may move the
        // elements and leave an earlier reference dangling.
        Doc.all[static_cast<std::size_t>(select)].options.push_back(option);
        return option;
    }
    // The reference holds only until the next element is added. The index must come from this
    // builder, as nothing checks its range.
    browser::DomElement& At(int index) { return Doc.all[static_cast<std::size_t>(index)]; }

    browser::Document Doc;

  private:
    int Add(DomElement e) {
        Doc.all.push_back(std::move(e));
        // Taken after the push, so the first element gets 0.
        return static_cast<int>(Doc.all.size()) - 1;
    }
    int Join(int form, int control) {
        // A control without a form still stands in Doc.all; it is just in no form's list.
        if (form >= 0) Doc.all[static_cast<std::size_t>(form)].controls.push_back(control);
        return control;
    }
};

class FakePage : public browser::Page {
  public:
    void SetListener(browser::PageListener* listener) override { Listener = listener; }
    void Navigate(const std::string& url) override { Navigated.push_back(url); }
    // Not owning: Doc lives as long as the fake.
    std::shared_ptr<const browser::Document> CurrentDocument() const override {
        // The empty owner gives a non-null pointer that keeps nothing alive. It points at the
        // member itself, so a document fetched earlier shows the new content after the next
        // Complete.
        return HasDocument ? std::shared_ptr<const browser::Document>(std::shared_ptr<void>(), &Doc)
                           : nullptr;
    }
    // The reader never writes.
    bool SetValue(const browser::Document&, int, const std::string&) override { return false; }
    bool SetChecked(const browser::Document&, int, bool) override { return false; }
    bool SetSelectedIndex(const browser::Document&, int, int) override { return false; }
    bool SetSelected(const browser::Document&, int, bool) override { return false; }
    bool Click(const browser::Document&, int) override { return false; }
    bool Submit(const browser::Document&, int) override { return false; }
    void WarmConnection(const std::string&) override {}
    // Nor does it meet the live document.
    std::string Address() const override { return Doc.url; }
    std::optional<browser::FoundElement> WaitForElement(const std::vector<browser::ElementQuery>&,
                                                        int) override {
        return std::nullopt;
    }
    std::vector<browser::LiveElement> FindAll(const browser::ElementQuery&) override { return {}; }
    browser::PressOutcome Press(const browser::LiveElement&) override {
        return browser::PressOutcome::NotSent;
    }
    bool Type(const browser::LiveElement&, const std::string&, const std::string&) override { return false; }
    bool Choose(const browser::LiveElement&, const std::string&) override { return false; }

    // Makes doc the current document and reports its completion under url.
    void Complete(browser::Document doc, const std::string& url) {
        // The document, its url and the flag are all set before the listener runs, so a listener
        // that calls CurrentDocument or Address from its callback already sees the new page.
        Doc = std::move(doc);
        Doc.url = url;
        HasDocument = true;
        if (Listener) Listener->OnDocumentComplete(url);
    }

    browser::PageListener* Listener = nullptr;
    std::vector<std::string> Navigated;
    browser::Document Doc;
    bool HasDocument = false;
};

}  // namespace kiboro::testing_support
