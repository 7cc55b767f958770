#pragma once
// The Page interface over QtWebEngine. Each page has its own off-the-record profile (cookies and
// login state live and die with it), loads no images or media, shows no script dialogs, refuses
// certificate errors and reports only top-level completions, each after its snapshot is taken.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "browser/Page.h"

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace kiboro::browser {

// The user agent the order view presents.
inline constexpr char kOrderViewUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR 2.0.50727; "
    ".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; InfoPath.3; .NET4.0C; .NET4.0E)";

struct WebEnginePageOptions {
    std::string userAgent;  // empty: the engine's own
    bool withView = false;  // give the page a hidden QWebEngineView that a window may embed
};

// Listener calls come from the engine's callbacks: a listener must not delete the page from
// inside one (deleteLater is fine).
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
    const Document* CurrentDocument() const override;

    void SetValue(int input, const std::string& value) override;
    void SetChecked(int input, bool checked) override;
    void SetSelectedIndex(int select, int index) override;
    void SetSelected(int option, bool selected) override;
    void Click(int element) override;
    void Submit(int form) override;

  private:
    class EnginePage;

    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnSnapshot(quint64 load, const QVariant& result);
    void ReportError(const std::string& url, int status);
    DomElement* ElementOf(int index, DomElement::Kind kind);
    const DomElement* FormOwning(int control) const;
    void Run(const QString& script);

    QWebEngineProfile* profile_ = nullptr;
    EnginePage* page_ = nullptr;
    QPointer<QWebEngineView> view_;
    PageListener* listener_ = nullptr;
    std::unique_ptr<Document> document_;
    quint64 load_ = 0;  // raised by every top-level load start; a late snapshot of an older one is dropped
    bool closing_ = false;
};

}  // namespace kiboro::browser
