/*
 * Puts a stop check in front of every call here that acts on the wrapped page or searches it. The
 * flag is read once, at entry, so a call already running inside the wrapped page when the stop
 * comes goes on to its own end, and the next one is refused. A refused call answers with what its
 * return type has for failure: false, an empty optional or list, or NotSent. The plain reads,
 * CurrentDocument and Address, still go through after a stop.
 */
#include "order/StoppablePage.h"

namespace kiboro::order {

void StoppablePage::Navigate(const std::string& url) {
    if (!Stopped_) Page_.Navigate(url);
}
std::shared_ptr<const browser::Document> StoppablePage::CurrentDocument() const {
    return Page_.CurrentDocument();
}
bool StoppablePage::SetValue(const browser::Document& doc, int input, const std::string& value) {
    // False means either stopped or refused by the wrapped page; the caller cannot tell which.
    return !Stopped_ && Page_.SetValue(doc, input, value);
}
bool StoppablePage::SetChecked(const browser::Document& doc, int input, bool checked) {
    return !Stopped_ && Page_.SetChecked(doc, input, checked);
}
bool StoppablePage::SetSelectedIndex(const browser::Document& doc, int select, int index) {
    return !Stopped_ && Page_.SetSelectedIndex(doc, select, index);
}
bool StoppablePage::SetSelected(const browser::Document& doc, int option, bool selected) {
    return !Stopped_ && Page_.SetSelected(doc, option, selected);
}
bool StoppablePage::Click(const browser::Document& doc, int element) {
    return !Stopped_ && Page_.Click(doc, element);
}
bool StoppablePage::Submit(const browser::Document& doc, int form) {
    return !Stopped_ && Page_.Submit(doc, form);
}
void StoppablePage::WarmConnection(const std::string& origin) {
    if (!Stopped_) Page_.WarmConnection(origin);
}
std::string StoppablePage::Address() const { return Page_.Address(); }
std::optional<browser::FoundElement> StoppablePage::WaitForElement(
    const std::vector<browser::ElementQuery>& queries, int limitMs) {
    // Gives up at once instead of using up limitMs, so a stopped flow is not held here.
    if (Stopped_) return std::nullopt;
    return Page_.WaitForElement(queries, limitMs);
}
std::vector<browser::LiveElement> StoppablePage::FindAll(const browser::ElementQuery& query) {
    if (Stopped_) return {};
    return Page_.FindAll(query);
}
browser::PressOutcome StoppablePage::Press(const browser::LiveElement& element) {
    return Stopped_ ? browser::PressOutcome::NotSent : Page_.Press(element);
}
bool StoppablePage::Type(const browser::LiveElement& element, const std::string& text,
                         const std::string& origin) {
    return !Stopped_ && Page_.Type(element, text, origin);
}

bool StoppablePage::Choose(const browser::LiveElement& select, const std::string& optionText) {
    return !Stopped_ && Page_.Choose(select, optionText);
}

}  // namespace kiboro::order
