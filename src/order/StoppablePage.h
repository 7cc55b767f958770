#pragma once
// A page that forwards to the browser until it is stopped; from then on nothing reaches the
// browser any more, every action fails and every wait finds nothing. A flow that its owner ends
// (an order window's limit, a window a person closes) ends at its next step this way.

#include "browser/Page.h"

namespace kiboro::order {

class StoppablePage final : public browser::Page {
  public:
    explicit StoppablePage(browser::Page& page) : Page_(page) {}
    void Stop() { Stopped_ = true; }

    void SetListener(browser::PageListener* listener) override { Page_.SetListener(listener); }
    void Navigate(const std::string& url) override;
    std::shared_ptr<const browser::Document> CurrentDocument() const override;
    bool SetValue(const browser::Document& doc, int input, const std::string& value) override;
    bool SetChecked(const browser::Document& doc, int input, bool checked) override;
    bool SetSelectedIndex(const browser::Document& doc, int select, int index) override;
    bool SetSelected(const browser::Document& doc, int option, bool selected) override;
    bool Click(const browser::Document& doc, int element) override;
    bool Submit(const browser::Document& doc, int form) override;
    void WarmConnection(const std::string& origin) override;
    std::string Address() const override;
    std::optional<browser::FoundElement> WaitForElement(const std::vector<browser::ElementQuery>& queries,
                                                        int limitMs) override;
    std::vector<browser::LiveElement> FindAll(const browser::ElementQuery& query) override;
    browser::PressOutcome Press(const browser::LiveElement& element) override;
    bool Type(const browser::LiveElement& element, const std::string& text,
              const std::string& origin = {}) override;
    bool Choose(const browser::LiveElement& select, const std::string& optionText) override;

  private:
    browser::Page& Page_;
    bool Stopped_ = false;
};

}  // namespace kiboro::order
