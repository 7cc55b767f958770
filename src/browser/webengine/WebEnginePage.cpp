#include "browser/webengine/WebEnginePage.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "browser/webengine/DocumentSnapshot.h"
#include "qt/QtText.h"
#include "text/Cp932.h"

namespace kiboro::browser {

namespace {

// Chromium's net::ERR_ABORTED: a load replaced by a newer navigation, or a response not shown as a page.
constexpr int kLoadAborted = -3;

// Runs on the engine's IO thread; keeps no state.
class NoImagesOrMedia final : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        switch (info.resourceType()) {
            case QWebEngineUrlRequestInfo::ResourceTypeImage:
            case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            case QWebEngineUrlRequestInfo::ResourceTypeMedia:
                info.block(true);
                break;
            default:
                break;
        }
    }
};

QString JsString(const std::string& cp932) {
    const QString text = ToQString(cp932);
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
            out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// The constructor a node of this kind is an instance of, in the snapshot's script world.
QLatin1StringView ConstructorOf(DomElement::Kind kind) {
    switch (kind) {
        case DomElement::Kind::Form:
            return QLatin1StringView("HTMLFormElement");
        case DomElement::Kind::Input:
            return QLatin1StringView("HTMLInputElement");
        case DomElement::Kind::Select:
            return QLatin1StringView("HTMLSelectElement");
        case DomElement::Kind::Option:
            return QLatin1StringView("HTMLOptionElement");
        case DomElement::Kind::Other:
            break;
    }
    return QLatin1StringView("Element");
}

// How long the serialised document may take: it is asked for once a run has ended, when nothing
// else is left to bound the wait for a renderer that hangs.
constexpr int kDocumentAnswerLimitMs = 5000;

}  // namespace

// The page itself: every way a script or a site could open a dialog or a window is refused quietly.
class WebEnginePage::EnginePage final : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

WebEnginePage::WebEnginePage(const WebEnginePageOptions& options, QObject* parent) : QObject(parent) {
    // A profile without a storage name is off the record: nothing of it reaches the disk.
    profile_ = new QWebEngineProfile(this);
    if (!options.userAgent.empty()) {
        profile_->setHttpUserAgent(ToQString(options.userAgent));
    }
    profile_->setUrlRequestInterceptor(new NoImagesOrMedia(profile_));

    page_ = new EnginePage(profile_, this);
    page_->setAudioMuted(true);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEnginePage::OnLoadingChanged);
    deliverTimer_.setSingleShot(true);
    deliverTimer_.setInterval(0);
    connect(&deliverTimer_, &QTimer::timeout, this, &WebEnginePage::DeliverPending);
    connect(page_, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    connect(page_, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page_, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // A crashed or killed renderer would otherwise leave the caller waiting for a completion forever.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus) return;
                if (actionLoop_) actionLoop_->quit();  // its answer will never come
                // Its nodes died with it: an action on them must fail at once, not wait on the
                // next renderer.
                document_.reset();
                ++load_;
                ReportError(FromQString(page_->url().toString()), -1);
            });

    if (options.withView) {
        view_ = new QWebEngineView();
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
    } else {
        // A page nobody shows would be throttled like a background tab.
        page_->setVisible(true);
    }
}

WebEnginePage::~WebEnginePage() {
    closing_ = true;
    if (actionLoop_) actionLoop_->quit();
    listener_ = nullptr;
    // The engine wants the view gone before its page, and the page before its profile.
    delete view_.data();
    delete page_;
    delete profile_;
}

QWebEngineView* WebEnginePage::view() const { return view_.data(); }

void WebEnginePage::SetListener(PageListener* listener) { listener_ = listener; }

void WebEnginePage::Navigate(const std::string& url) {
    ++load_;  // a snapshot still on its way belongs to the page being left
    const QUrl address(ToQString(url), QUrl::TolerantMode);
    if (!address.isValid() || address.isRelative()) {
        // The engine would ignore it without a word; the caller is waiting for an outcome.
        ReportError(url, 0);
        return;
    }
    page_->load(address);
}

std::shared_ptr<const Document> WebEnginePage::CurrentDocument() const { return document_; }

void WebEnginePage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            ++load_;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            const quint64 load = load_;
            page_->runJavaScript(DocumentSnapshotScript(load), QWebEngineScript::ApplicationWorld,
                                 [this, load](const QVariant& result) { OnSnapshot(load, result); });
            break;
        }
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                ReportError(FromQString(info.url().toString()), info.errorCode());
            } else if (info.errorCode() != kLoadAborted) {
                ReportError(FromQString(info.url().toString()), -std::abs(info.errorCode()));
            }
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
    }
}

void WebEnginePage::OnSnapshot(quint64 load, const QVariant& result) {
    if (closing_ || load != load_) return;
    std::optional<Document> document = ReadDocumentSnapshot(result.toString());
    if (!document) {
        // A document the script could not read still completed; the logic finds nothing in it.
        document.emplace();
        document->url = FromQString(page_->url().toString());
    }
    document_ = std::make_shared<Document>(std::move(*document));
    snapshotId_ = load;
    Deliver([url = document_->url](PageListener& listener) { listener.OnDocumentComplete(url); });
}

void WebEnginePage::ReportError(const std::string& url, int status) {
    Deliver([url, status](PageListener& listener) { listener.OnNavigateError(url, status); });
}

// Events reach the listener from a zero-time timer of the Qt event loop, never from inside one of
// the engine's own callbacks nor from a posted event: the engine does its work in posted events,
// and in an event loop nested inside either of those it was seen not to run that work at all, so a
// listener that waits there (for the order second, for an action's answer) would wait in vain.
// An event that a newer load has overtaken meanwhile is dropped, as is any after the page's end.
void WebEnginePage::Deliver(std::function<void(PageListener&)> event) {
    pending_.emplace_back([this, load = load_, event = std::move(event)] {
        if (!closing_ && load == load_ && listener_) event(*listener_);
    });
    deliverTimer_.start();
}

void WebEnginePage::DeliverPending() {
    // One at a time: a listener that runs a nested event loop gets the later events from in there.
    while (!pending_.empty()) {
        const std::function<void()> next = std::move(pending_.front());
        pending_.pop_front();
        next();
    }
}

DomElement* WebEnginePage::ElementOf(const Document& doc, int index, DomElement::Kind kind) {
    if (&doc != document_.get() || !doc.At(index)) return nullptr;
    DomElement& element = document_->all[static_cast<std::size_t>(index)];
    return element.kind == kind ? &element : nullptr;
}

const DomElement* WebEnginePage::FormOwning(const Document& doc, int control) {
    for (const DomElement& form : doc.all) {
        if (form.kind == DomElement::Kind::Form &&
            std::find(form.controls.begin(), form.controls.end(), control) != form.controls.end()) {
            return &form;
        }
    }
    return nullptr;
}

// The action runs in the snapshot's world on the node the snapshot kept at that index, and only
// when the snapshot is still the document's, the node still in it and still of its kind. The
// answer is waited for in a nested event loop: the caller learns whether the browser acted.
bool WebEnginePage::Act(int index, DomElement::Kind kind, const QString& action) {
    const QString script =
        QStringLiteral(
            "(function (s, i) {"
            " if (!s || s.id !== %1) return false;"
            " var e = s.nodes[i];"
            " if (!e || !s.connected.call(e) || !(e instanceof %2)) return false;"
            " try { %3; } catch (x) { return false; }"
            " return true;"
            "})(globalThis.kiboroSnapshot, %4)")
            .arg(QString::number(snapshotId_), ConstructorOf(kind), action, QString::number(index));

    // No bound: a late answer is still the answer, and "no answer yet" is no failure: the action may
    // already have submitted a form. The wait ends with the answer, a dead renderer, the page's
    // end or AbandonActions.
    return RunAndWait(script, std::nullopt).toBool();
}

void WebEnginePage::AbandonActions() {
    if (actionLoop_) actionLoop_->quit();
}

QVariant WebEnginePage::RunAndWait(const QString& script, std::optional<int> limitMs) {
    struct Answer {
        bool arrived = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant& result) {
                             answer->arrived = true;
                             answer->value = result;
                             if (waiting) waiting->quit();
                         });
    if (!answer->arrived) {
        if (limitMs) QTimer::singleShot(*limitMs, &loop, &QEventLoop::quit);
        QEventLoop* const outer = std::exchange(actionLoop_, &loop);
        loop.exec();
        actionLoop_ = outer;
    }
    return answer->value;
}

bool WebEnginePage::SetValue(const Document& doc, int input, const std::string& value) {
    const std::shared_ptr<Document> held = document_;
    DomElement* element = ElementOf(doc, input, DomElement::Kind::Input);
    if (!element || !Act(input, element->kind, QStringLiteral("e.value = ") + JsString(value))) return false;
    element->value = value;
    return true;
}

bool WebEnginePage::SetChecked(const Document& doc, int input, bool checked) {
    const std::shared_ptr<Document> held = document_;
    DomElement* element = ElementOf(doc, input, DomElement::Kind::Input);
    if (!element ||
        !Act(input, element->kind,
             checked ? QStringLiteral("e.checked = true") : QStringLiteral("e.checked = false"))) {
        return false;
    }
    element->checked = checked;
    if (checked && EqualsIgnoreAsciiCase(element->type, "radio")) {
        // The browser clears the other radios of the group: same name, same form (or none).
        const DomElement* owner = FormOwning(*held, input);
        for (std::size_t i = 0; i < held->all.size(); ++i) {
            DomElement& other = held->all[i];
            if (&other != element && other.kind == DomElement::Kind::Input && other.name == element->name &&
                EqualsIgnoreAsciiCase(other.type, "radio") &&
                FormOwning(*held, static_cast<int>(i)) == owner) {
                other.checked = false;
            }
        }
    }
    return true;
}

bool WebEnginePage::SetSelectedIndex(const Document& doc, int select, int index) {
    const std::shared_ptr<Document> held = document_;
    DomElement* element = ElementOf(doc, select, DomElement::Kind::Select);
    if (!element ||
        !Act(select, element->kind, QStringLiteral("e.selectedIndex = ") + QString::number(index)))
        return false;
    const int count = static_cast<int>(element->options.size());
    element->selectedIndex = index >= 0 && index < count ? index : -1;
    for (int i = 0; i < count; ++i) {
        held->all[static_cast<std::size_t>(element->options[static_cast<std::size_t>(i)])].selected =
            i == element->selectedIndex;
    }
    return true;
}

bool WebEnginePage::SetSelected(const Document& doc, int option, bool selected) {
    const std::shared_ptr<Document> held = document_;
    DomElement* element = ElementOf(doc, option, DomElement::Kind::Option);
    if (!element ||
        !Act(option, element->kind,
             selected ? QStringLiteral("e.selected = true") : QStringLiteral("e.selected = false"))) {
        return false;
    }
    element->selected = selected;
    // Mirrors a single-choice select, the only kind the pages use: choosing one clears the others.
    for (DomElement& select : held->all) {
        if (select.kind != DomElement::Kind::Select ||
            std::find(select.options.begin(), select.options.end(), option) == select.options.end()) {
            continue;
        }
        if (selected) {
            select.selectedIndex = element->index;
            for (int other : select.options) {
                if (other != option) held->all[static_cast<std::size_t>(other)].selected = false;
            }
        } else if (select.selectedIndex == element->index) {
            select.selectedIndex = -1;
        }
        break;
    }
    return true;
}

bool WebEnginePage::Click(const Document& doc, int element) {
    const DomElement* target = &doc == document_.get() ? doc.At(element) : nullptr;
    if (!target) return false;
    // An element of any kind, as long as it is still the kind the snapshot saw.
    return Act(element, target->kind, QStringLiteral("HTMLElement.prototype.click.call(e)"));
}

bool WebEnginePage::Submit(const Document& doc, int form) {
    if (!ElementOf(doc, form, DomElement::Kind::Form)) return false;
    // The form's own submit: a control named "submit" hides form.submit on the element.
    return Act(form, DomElement::Kind::Form, QStringLiteral("HTMLFormElement.prototype.submit.call(e)"));
}

void WebEnginePage::WarmConnection(const std::string& origin) {
    // The engine ignores <link rel="preconnect"> (it opens nothing), but a request from the page
    // opens a connection of the pool its navigations take. HEAD in no-cors mode with the page's
    // cookies: nothing changes on the server, and the answer is dropped unread.
    page_->runJavaScript(QStringLiteral("fetch(%1 + '/', {method: 'HEAD', mode: 'no-cors', credentials: "
                                        "'include', cache: 'no-store'}).catch(function () {});")
                             .arg(JsString(origin)),
                         QWebEngineScript::ApplicationWorld);
}

std::optional<std::string> WebEnginePage::DocumentHtmlWithoutPasswords() {
    // A copy of the document with the value attribute of every password input removed, whether
    // the markup or the page's script made it one; a value typed in is no attribute and never
    // serialised anyway.
    const QVariant html = RunAndWait(
        QStringLiteral(
            "(function () {"
            " var root = document.documentElement;"
            " if (!root) return null;"
            " var copy = root.cloneNode(true);"
            " var live = root.getElementsByTagName('input'), copied = copy.getElementsByTagName('input');"
            " for (var i = 0; i < copied.length; ++i) {"
            "  var was = String(copied[i].getAttribute('type')).toLowerCase() === 'password';"
            "  if (was || (live[i] && live[i].type === 'password')) copied[i].removeAttribute('value');"
            " }"
            " return '<!DOCTYPE html>\\n' + copy.outerHTML;"
            "})()"),
        kDocumentAnswerLimitMs);
    if (html.typeId() != QMetaType::QString) return std::nullopt;
    return html.toString().toStdString();
}

}  // namespace kiboro::browser
