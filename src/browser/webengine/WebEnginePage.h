#pragma once
// The Page interface over QtWebEngine. A page has its own off-the-record profile (cookies and
// login state live and die with it) unless it is given a profile to share (the signed-in one),
// loads no images or media unless asked to, shows no script dialogs (it tells their words instead),
// refuses certificate errors and reports only top-level completions, each after its snapshot is
// taken.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/Page.h"

class QEventLoop;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace kiboro::browser {

// The user agent the order view presents.
inline constexpr char kOrderViewUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR 2.0.50727; "
    ".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; InfoPath.3; .NET4.0C; .NET4.0E)";

struct WebEnginePageOptions {
    std::string userAgent;  // empty: the engine's own; only for a page with a profile of its own
    bool withView = false;  // give the page a hidden QWebEngineView that a window may embed
    // Give the page a view shown off screen (Qt::WA_DontShowOnScreen: never mapped), which takes
    // trusted input as a shown window's does. A window that embeds the view instead shows it itself.
    bool showOffScreen = false;
    // A profile to share (not owned; it must outlive the page); nullptr: one of its own, off the record.
    QWebEngineProfile* profile = nullptr;
    bool loadImages = false;  // a page a person looks at; hidden pages load none
};

// Listener calls come from the Qt event loop, each on its own; a listener may run a nested event
// loop, but must not delete the page from inside a call (deleteLater is fine).
class WebEnginePage final : public QObject, public Page {
    Q_OBJECT

  public:
    // The first page created starts the browser processes; call PrepareWebEngine before the
    // QApplication exists.
    explicit WebEnginePage(const WebEnginePageOptions& options = {}, QObject* parent = nullptr);
    ~WebEnginePage() override;

    // The hidden view when created withView, else nullptr. A window may take it as a child and
    // show it; the page deletes it at the end unless the window did first.
    QWebEngineView* view() const;

    void SetListener(PageListener* listener) override;
    void Navigate(const std::string& url) override;
    std::shared_ptr<const Document> CurrentDocument() const override;

    bool SetValue(const Document& doc, int input, const std::string& value) override;
    bool SetChecked(const Document& doc, int input, bool checked) override;
    bool SetSelectedIndex(const Document& doc, int select, int index) override;
    bool SetSelected(const Document& doc, int option, bool selected) override;
    bool Click(const Document& doc, int element) override;
    bool Submit(const Document& doc, int form) override;
    void WarmConnection(const std::string& origin) override;
    std::string Address() const override;
    std::optional<FoundElement> WaitForElement(const std::vector<ElementQuery>& queries,
                                               int limitMs) override;
    std::vector<LiveElement> FindAll(const ElementQuery& query) override;
    PressOutcome Press(const LiveElement& element) override;
    bool Type(const LiveElement& element, const std::string& text, const std::string& origin = {}) override;
    bool Choose(const LiveElement& select, const std::string& optionText) override;

    // An action still waiting for the renderer's answer returns false at once, as if it had not
    // acted: its owner is ending the run and follows it with nothing. Actions wait for their answer
    // without a bound otherwise.
    void AbandonActions();

    // The current document serialised as HTML (UTF-8), without the value of any password input;
    // nullopt when there is none or the renderer gave no answer in time.
    std::optional<std::string> DocumentHtmlWithoutPasswords();

    // What the page's live scripts tell (LiveDocument.h); called through the web channel.
    void Told(const QString& kind, quint64 token, const QVariant& value);

  private:
    class EnginePage;
    class Bridge;

    // A wait for what the page tells of a token.
    struct Told_ {
        QString kind;
        quint64 token = 0;
        bool arrived = false;
        QVariant value;
        QEventLoop* loop = nullptr;
    };

    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnSnapshot(quint64 load, const QVariant& result);
    void ReportError(const std::string& url, int status);
    void Deliver(std::function<void(PageListener&)> event);
    // The page's script showed a dialog: told to the listener, and it ends the waits for elements.
    void ScriptDialogShown(const QString& text);
    void DeliverPending();
    // The element at index when doc is the current snapshot and the element is of that kind.
    DomElement* ElementOf(const Document& doc, int index, DomElement::Kind kind);
    static const DomElement* FormOwning(const Document& doc, int control);
    bool Act(int index, DomElement::Kind kind, const QString& action);
    // Runs script in the snapshot's world and waits for its result (the event loop runs
    // meanwhile); an invalid QVariant when none came within limitMs (nullopt: no limit), the
    // renderer died or the wait was abandoned.
    QVariant RunAndWait(const QString& script, std::optional<int> limitMs);
    // Waits until the page tells kind for token (the event loop runs meanwhile); nullopt when it did
    // not within limitMs (nullopt: no limit), the renderer died, the wait was abandoned or the page
    // is ending.
    std::optional<QVariant> WaitForTold(const QString& kind, quint64 token, std::optional<int> limitMs);
    // Runs loop as the wait of the innermost action: AbandonActions ends it.
    void ExecWait(QEventLoop& loop);
    // Runs armScript, whose result is a number of keys (null: the element cannot take them), sends
    // the keys keysFor gives for that number to the view, and waits until the page has seen them
    // (armScript's listener tells kToldTyped for token, true when the element holds what they
    // were meant to give it).
    bool SendKeys(const QString& armScript, quint64 token,
                  const std::function<std::vector<std::pair<int, QString>>(int)>& keysFor);
    // The view that takes trusted input: shown, and with its render widget; else nullptr.
    QWidget* InputTarget() const;

    QWebEngineProfile* Profile_ = nullptr;
    EnginePage* Page_ = nullptr;
    QPointer<QWebEngineView> View_;
    PageListener* Listener_ = nullptr;
    std::shared_ptr<Document> Document_;
    quint64 SnapshotId_ = 0;  // the load whose snapshot Document_ is; its nodes are kept under this id
    quint64 Load_ = 0;  // raised by every top-level load start; a late snapshot of an older one is dropped
    QEventLoop* ActionLoop_ = nullptr;  // an action waiting for the renderer's answer
    std::list<Told_*> ToldWaits_;       // the waits for what the page tells, innermost last
    quint64 NextHandle_ = 0;            // the last number given to a live element, a watch or an input
    bool OwnsProfile_ = false;
    bool Loading_ = false;  // a top-level load is under way: an address change is no route change
    QTimer DeliverTimer_;
    std::deque<std::function<void()>> Pending_;  // events for the listener, oldest first
    bool Closing_ = false;
};

}  // namespace kiboro::browser
