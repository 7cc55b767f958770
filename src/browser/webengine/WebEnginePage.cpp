#include "browser/webengine/WebEnginePage.h"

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

#include "browser/webengine/DocumentSnapshot.h"
#include "text/Cp932.h"
#include "text/QtText.h"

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

QString ElementAt(int index) {
    return QStringLiteral("document.all[") + QString::number(index) + QLatin1Char(']');
}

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
        QMetaObject::invokeMethod(
            this, [this, url] { ReportError(url, 0); }, Qt::QueuedConnection);
        return;
    }
    page_->load(address);
}

const Document* WebEnginePage::CurrentDocument() const { return document_.get(); }

void WebEnginePage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            ++load_;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            const quint64 load = load_;
            page_->runJavaScript(DocumentSnapshotScript(), QWebEngineScript::ApplicationWorld,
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
    document_ = std::make_unique<Document>(std::move(*document));
    const std::string url = document_->url;  // the listener may navigate away or drop this page
    if (listener_) listener_->OnDocumentComplete(url);
}

void WebEnginePage::ReportError(const std::string& url, int status) {
    if (listener_) listener_->OnNavigateError(url, status);
}

DomElement* WebEnginePage::ElementOf(int index, DomElement::Kind kind) {
    if (!document_ || index < 0 || index >= static_cast<int>(document_->all.size())) return nullptr;
    DomElement& element = document_->all[static_cast<std::size_t>(index)];
    return element.kind == kind ? &element : nullptr;
}

const DomElement* WebEnginePage::FormOwning(int control) const {
    for (const DomElement& form : document_->all) {
        if (form.kind == DomElement::Kind::Form &&
            std::find(form.controls.begin(), form.controls.end(), control) != form.controls.end()) {
            return &form;
        }
    }
    return nullptr;
}

// The isolated world the snapshot runs in; writes are applied in the order they are sent.
void WebEnginePage::Run(const QString& script) {
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void WebEnginePage::SetValue(int input, const std::string& value) {
    DomElement* element = ElementOf(input, DomElement::Kind::Input);
    if (!element) return;
    element->value = value;
    Run(ElementAt(input) + QStringLiteral(".value=") + JsString(value));
}

void WebEnginePage::SetChecked(int input, bool checked) {
    DomElement* element = ElementOf(input, DomElement::Kind::Input);
    if (!element) return;
    element->checked = checked;
    if (checked && EqualsIgnoreAsciiCase(element->type, "radio")) {
        // The browser clears the other radios of the group: same name, same form (or none).
        const DomElement* owner = FormOwning(input);
        for (std::size_t i = 0; i < document_->all.size(); ++i) {
            DomElement& other = document_->all[i];
            if (&other != element && other.kind == DomElement::Kind::Input && other.name == element->name &&
                EqualsIgnoreAsciiCase(other.type, "radio") && FormOwning(static_cast<int>(i)) == owner) {
                other.checked = false;
            }
        }
    }
    Run(ElementAt(input) + (checked ? QStringLiteral(".checked=true") : QStringLiteral(".checked=false")));
}

void WebEnginePage::SetSelectedIndex(int select, int index) {
    DomElement* element = ElementOf(select, DomElement::Kind::Select);
    if (!element) return;
    const int count = static_cast<int>(element->options.size());
    element->selectedIndex = index >= 0 && index < count ? index : -1;
    for (int i = 0; i < count; ++i) {
        document_->all[static_cast<std::size_t>(element->options[static_cast<std::size_t>(i)])].selected =
            i == element->selectedIndex;
    }
    Run(ElementAt(select) + QStringLiteral(".selectedIndex=") + QString::number(index));
}

void WebEnginePage::SetSelected(int option, bool selected) {
    DomElement* element = ElementOf(option, DomElement::Kind::Option);
    if (!element) return;
    element->selected = selected;
    // Mirrors a single-choice select, the only kind the pages use: choosing one clears the others.
    for (DomElement& select : document_->all) {
        if (select.kind != DomElement::Kind::Select ||
            std::find(select.options.begin(), select.options.end(), option) == select.options.end()) {
            continue;
        }
        if (selected) {
            select.selectedIndex = element->index;
            for (int other : select.options) {
                if (other != option) document_->all[static_cast<std::size_t>(other)].selected = false;
            }
        } else if (select.selectedIndex == element->index) {
            select.selectedIndex = -1;
        }
        break;
    }
    Run(ElementAt(option) +
        (selected ? QStringLiteral(".selected=true") : QStringLiteral(".selected=false")));
}

void WebEnginePage::Click(int element) {
    if (!document_ || element < 0 || element >= static_cast<int>(document_->all.size())) return;
    Run(QStringLiteral("HTMLElement.prototype.click.call(") + ElementAt(element) + QLatin1Char(')'));
}

void WebEnginePage::Submit(int form) {
    if (!ElementOf(form, DomElement::Kind::Form)) return;
    // The form's own submit: a control named "submit" hides form.submit on the element.
    Run(QStringLiteral("HTMLFormElement.prototype.submit.call(") + ElementAt(form) + QLatin1Char(')'));
}

}  // namespace kiboro::browser
