#include "browser/webengine/WebEnginePage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "browser/webengine/DocumentSnapshot.h"
#include "browser/webengine/LiveDocument.h"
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

// The size of a view shown off screen: a common desktop window's, so that pages lay out as a
// person would see them.
constexpr QSize kOffScreenViewSize(1280, 900);

// How long a look at the live document may take to be answered: FindAll's, and the first of a wait
// for an element, however short the wait.
constexpr int kLookLimitMs = 5000;

// The handles each FindAll reserves, and so the most elements it gives: far more than any page
// shows, and few enough that handles stay exact as numbers of script (below 2^53) for good.
constexpr quint64 kFindAllMost = quint64{1} << 20;

// The web channel's own client script, which Qt ships as a resource of its web channel library.
const QString& WebChannelSource() {
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return source;
}

// The key a character is typed with: Qt's key codes of the printable Latin-1 characters are their
// upper-case code points; any other character travels as the key event's text alone.
int KeyOf(const QString& character) {
    if (character.size() != 1) return Qt::Key_unknown;
    const char16_t c = character.front().toUpper().unicode();
    return c >= 0x20 && c <= 0xFF ? static_cast<int>(c) : static_cast<int>(Qt::Key_unknown);
}

// The characters of text, a surrogate pair kept together.
QStringList CharactersOf(const QString& text) {
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out.append(text.mid(i, length));
        i += length - 1;
    }
    return out;
}

}  // namespace

// The isolated world's way to the host: the live scripts call tell() through the web channel.
class WebEnginePage::Bridge final : public QObject {
    Q_OBJECT

  public:
    explicit Bridge(WebEnginePage* page) : QObject(page), Page_(page) {}

    Q_INVOKABLE void tell(const QString& kind, double token, const QJsonValue& value) {
        if (token >= 1) Page_->Told(kind, static_cast<quint64>(token), value.toVariant());
    }

  private:
    WebEnginePage* Page_;
};

// The page itself: every way a script or a site could open a dialog or a window is refused quietly.
class WebEnginePage::EnginePage final : public QWebEnginePage {
  public:
    EnginePage(QWebEngineProfile* profile, WebEnginePage* owner) : QWebEnginePage(profile, owner) {}

  protected:
    WebEnginePage& Owner() const { return *static_cast<WebEnginePage*>(parent()); }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    void javaScriptAlert(const QUrl&, const QString& text) override { Owner().ScriptDialogShown(text); }
    bool javaScriptConfirm(const QUrl&, const QString& text) override {
        Owner().ScriptDialogShown(text);
        return false;
    }
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override {
        Owner().ScriptDialogShown(text);
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

WebEnginePage::WebEnginePage(const WebEnginePageOptions& options, QObject* parent) : QObject(parent) {
    if (options.profile) {
        Profile_ = options.profile;
    } else {
        // A profile without a storage name is off the record: nothing of it reaches the disk.
        Profile_ = new QWebEngineProfile(this);
        OwnsProfile_ = true;
        if (!options.userAgent.empty()) {
            Profile_->setHttpUserAgent(ToQString(options.userAgent));
        }
    }

    Page_ = new EnginePage(Profile_, this);
    if (!options.loadImages) Page_->setUrlRequestInterceptor(new NoImagesOrMedia(Page_));
    Page_->setAudioMuted(true);
    QWebEngineSettings* settings = Page_->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, options.loadImages);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    connect(Page_, &QWebEnginePage::loadingChanged, this, &WebEnginePage::OnLoadingChanged);
    connect(Page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (Loading_) return;
        Deliver([address = FromQString(url.toString())](PageListener& listener) {
            listener.OnRouteChange(address);
        });
    });

    // The live document's registry and its way to the host, in the snapshot's isolated world.
    auto* channel = new QWebChannel(this);
    channel->registerObject(QLatin1StringView(kLiveHostObject), new Bridge(this));
    Page_->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScript bootstrap;
    bootstrap.setName(QStringLiteral("kiboro-live"));
    bootstrap.setSourceCode(LiveDocumentBootstrap(WebChannelSource()));
    bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bootstrap.setWorldId(QWebEngineScript::ApplicationWorld);
    bootstrap.setRunsOnSubFrames(false);
    Page_->scripts().insert(bootstrap);
    DeliverTimer_.setSingleShot(true);
    DeliverTimer_.setInterval(0);
    connect(&DeliverTimer_, &QTimer::timeout, this, &WebEnginePage::DeliverPending);
    connect(Page_, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    connect(Page_, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                Page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(Page_, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(Page_, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(Page_, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(Page_, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // A crashed or killed renderer would otherwise leave the caller waiting for a completion forever.
    connect(Page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus) return;
                if (ActionLoop_) ActionLoop_->quit();  // its answer will never come
                for (Told_* wait : ToldWaits_) wait->loop->quit();
                // Its nodes died with it: an action on them must fail at once, not wait on the
                // next renderer.
                Document_.reset();
                ++Load_;
                ReportError(FromQString(Page_->url().toString()), -1);
            });

    if (options.withView || options.showOffScreen) {
        View_ = new QWebEngineView();
        View_->setPage(Page_);
        View_->setContextMenuPolicy(Qt::NoContextMenu);
        if (options.showOffScreen) {
            // Trusted input reaches only a view that was shown; this one is shown but never mapped.
            View_->setAttribute(Qt::WA_DontShowOnScreen);
            View_->resize(kOffScreenViewSize);
            View_->show();
        }
    } else {
        // A page nobody shows would be throttled like a background tab.
        Page_->setVisible(true);
    }
}

WebEnginePage::~WebEnginePage() {
    Closing_ = true;
    if (ActionLoop_) ActionLoop_->quit();
    for (Told_* wait : ToldWaits_) wait->loop->quit();
    Listener_ = nullptr;
    // The engine wants the view gone before its page, and the page before its profile.
    delete View_.data();
    delete Page_;
    if (OwnsProfile_) delete Profile_;
}

QWebEngineView* WebEnginePage::view() const { return View_.data(); }

void WebEnginePage::SetListener(PageListener* listener) { Listener_ = listener; }

void WebEnginePage::Navigate(const std::string& url) {
    ++Load_;  // a snapshot still on its way belongs to the page being left
    const QUrl address(ToQString(url), QUrl::TolerantMode);
    if (!address.isValid() || address.isRelative()) {
        // The engine would ignore it without a word; the caller is waiting for an outcome.
        ReportError(url, 0);
        return;
    }
    // Sent ahead of the load, so the document now showing takes it before any later look.
    Page_->runJavaScript(LeaveScript(), QWebEngineScript::ApplicationWorld);
    Page_->load(address);
}

std::shared_ptr<const Document> WebEnginePage::CurrentDocument() const { return Document_; }

void WebEnginePage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            ++Load_;
            Loading_ = true;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            Loading_ = false;
            const quint64 load = Load_;
            Page_->runJavaScript(DocumentSnapshotScript(load), QWebEngineScript::ApplicationWorld,
                                 [this, load](const QVariant& result) { OnSnapshot(load, result); });
            break;
        }
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            Loading_ = false;
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                ReportError(FromQString(info.url().toString()), info.errorCode());
            } else if (info.errorCode() != kLoadAborted) {
                ReportError(FromQString(info.url().toString()), -std::abs(info.errorCode()));
            }
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            Loading_ = false;
            break;
    }
}

void WebEnginePage::OnSnapshot(quint64 load, const QVariant& result) {
    if (Closing_ || load != Load_) return;
    std::optional<Document> document = ReadDocumentSnapshot(result.toString());
    if (!document) {
        // A document the script could not read still completed; the logic finds nothing in it.
        document.emplace();
        document->url = FromQString(Page_->url().toString());
    }
    Document_ = std::make_shared<Document>(std::move(*document));
    SnapshotId_ = load;
    Deliver([url = Document_->url](PageListener& listener) { listener.OnDocumentComplete(url); });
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
    Pending_.emplace_back([this, load = Load_, event = std::move(event)] {
        if (!Closing_ && load == Load_ && Listener_) event(*Listener_);
    });
    DeliverTimer_.start();
}

void WebEnginePage::ScriptDialogShown(const QString& text) {
    // Told as the other events are, and only then are the waits for elements ended, so that a
    // wait that returns empty-handed because of the dialog finds its words told already.
    Pending_.emplace_back([this, load = Load_, words = FromQString(text)] {
        if (Closing_ || load != Load_) return;
        if (Listener_) Listener_->OnScriptDialog(words);
        for (Told_* wait : ToldWaits_) {
            if (wait->kind == QLatin1StringView(kToldFound)) wait->loop->quit();
        }
    });
    DeliverTimer_.start();
}

void WebEnginePage::DeliverPending() {
    // One at a time: a listener that runs a nested event loop gets the later events from in there.
    while (!Pending_.empty()) {
        const std::function<void()> next = std::move(Pending_.front());
        Pending_.pop_front();
        next();
    }
}

DomElement* WebEnginePage::ElementOf(const Document& doc, int index, DomElement::Kind kind) {
    if (&doc != Document_.get() || !doc.At(index)) return nullptr;
    DomElement& element = Document_->all[static_cast<std::size_t>(index)];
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
            .arg(QString::number(SnapshotId_), ConstructorOf(kind), action, QString::number(index));

    // No bound: a late answer is still the answer, and "no answer yet" is no failure: the action may
    // already have submitted a form. The wait ends with the answer, a dead renderer, the page's
    // end or AbandonActions.
    return RunAndWait(script, std::nullopt).toBool();
}

void WebEnginePage::AbandonActions() {
    if (ActionLoop_) ActionLoop_->quit();
}

void WebEnginePage::Told(const QString& kind, quint64 token, const QVariant& value) {
    for (Told_* wait : ToldWaits_) {
        if (wait->arrived || wait->kind != kind || wait->token != token) continue;
        wait->arrived = true;
        wait->value = value;
        wait->loop->quit();
        return;
    }
}

std::optional<QVariant> WebEnginePage::WaitForTold(const QString& kind, quint64 token,
                                                   std::optional<int> limitMs) {
    if (Closing_) return std::nullopt;
    QEventLoop loop;
    Told_ wait{kind, token, false, {}, &loop};
    ToldWaits_.push_back(&wait);
    if (limitMs) QTimer::singleShot(*limitMs, &loop, &QEventLoop::quit);
    ExecWait(loop);
    ToldWaits_.remove(&wait);
    if (!wait.arrived) return std::nullopt;
    return wait.value;
}

QWidget* WebEnginePage::InputTarget() const {
    if (!View_ || !View_->isVisible()) return nullptr;
    return View_->focusProxy();
}

std::string WebEnginePage::Address() const { return FromQString(Page_->url().toString()); }

std::optional<FoundElement> WebEnginePage::WaitForElement(const std::vector<ElementQuery>& queries,
                                                          int limitMs) {
    if (queries.empty() || Closing_) return std::nullopt;
    const quint64 token = ++NextHandle_;
    const QString watch = WatchScript(queries, token, /*tellAtOnce=*/false);
    // Everything that may tell the find is in place before the event loop runs, so that no document
    // and no answer slips between: the wait itself, a watch for every document created from now on
    // (from its creation, before any of its content), a watch again once a document has loaded
    // (should it have been created before the engine took the script), and the first look at the
    // current document, which watches it from then on.
    QEventLoop loop;
    Told_ wait{QLatin1StringView(kToldFound), token, false, {}, &loop};
    ToldWaits_.push_back(&wait);
    QWebEngineScript early;
    early.setName(QStringLiteral("kiboro-watch-%1").arg(token));
    early.setSourceCode(WatchScript(queries, token, /*tellAtOnce=*/true));
    early.setInjectionPoint(QWebEngineScript::DocumentCreation);
    early.setWorldId(QWebEngineScript::ApplicationWorld);
    early.setRunsOnSubFrames(false);
    Page_->scripts().insert(early);
    const auto tellFound = [this, token](const QVariant& found) {
        if (found.typeId() == QMetaType::QVariantMap) Told(QLatin1StringView(kToldFound), token, found);
    };
    const QMetaObject::Connection rearm =
        connect(Page_, &QWebEnginePage::loadFinished, this, [this, watch, tellFound](bool ok) {
            if (ok) Page_->runJavaScript(watch, QWebEngineScript::ApplicationWorld, tellFound);
        });

    // The first look is answered even with no time left: the limit ends the wait only once it has
    // been (or kLookLimitMs on, for a renderer that never answers it).
    struct FirstLook {
        bool answered = false;
        bool timeUp = false;
        QPointer<QEventLoop> loop;
    };
    const auto look = std::make_shared<FirstLook>();
    look->loop = &loop;
    Page_->runJavaScript(watch, QWebEngineScript::ApplicationWorld, [look, tellFound](const QVariant& found) {
        look->answered = true;
        tellFound(found);
        if (look->timeUp && look->loop) look->loop->quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&loop, look] {
        look->timeUp = true;
        if (look->answered) loop.quit();
    });
    limit.start(std::max(limitMs, 0));
    QTimer::singleShot(std::max(limitMs, kLookLimitMs), &loop, &QEventLoop::quit);
    ExecWait(loop);

    ToldWaits_.remove(&wait);
    disconnect(rearm);
    if (!Closing_) Page_->scripts().remove(early);
    if (!wait.arrived) {
        if (!Closing_) Page_->runJavaScript(UnwatchScript(token), QWebEngineScript::ApplicationWorld);
        return std::nullopt;
    }
    return ReadFound(wait.value);
}

std::vector<LiveElement> WebEnginePage::FindAll(const ElementQuery& query) {
    if (Closing_) return {};
    // The whole block is taken before the look runs: a look made while this one is answered (the
    // event loop runs meanwhile) numbers its elements beyond it.
    const quint64 first = NextHandle_ + 1;
    NextHandle_ += kFindAllMost;
    return ReadFoundAll(RunAndWait(FindAllScript(query, first, kFindAllMost), kLookLimitMs));
}

PressOutcome WebEnginePage::Press(const LiveElement& element) {
    QWidget* const target = InputTarget();
    if (!target) return PressOutcome::NotSent;
    const quint64 token = ++NextHandle_;
    const QVariantMap centre = RunAndWait(PressScript(element.handle, token), std::nullopt).toMap();
    if (centre.isEmpty()) return PressOutcome::NotSent;
    const qreal zoom = Page_->zoomFactor();
    const QPointF point(centre.value(QStringLiteral("x")).toDouble() * zoom,
                        centre.value(QStringLiteral("y")).toDouble() * zoom);
    const QPointF global = target->mapToGlobal(point);
    // A person's press: the pointer arrives, the button goes down and comes up again.
    QMouseEvent move(QEvent::MouseMove, point, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent down(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QCoreApplication::sendEvent(target, &down);
    QCoreApplication::sendEvent(target, &up);
    const std::optional<QVariant> landed =
        WaitForTold(QLatin1StringView(kToldPressed), token, kPressHeardLimitMs);
    if (!landed) return PressOutcome::Unknown;
    return landed->toBool() ? PressOutcome::Landed : PressOutcome::NotSent;
}

bool WebEnginePage::Type(const LiveElement& element, const std::string& text, const std::string& origin) {
    const QStringList characters = CharactersOf(ToQString(text));
    const quint64 token = ++NextHandle_;
    return SendKeys(TypeScript(element.handle, token, static_cast<int>(characters.size()), ToQString(origin)),
                    token, [&characters](int) {
                        if (characters.isEmpty())
                            return std::vector<std::pair<int, QString>>{{Qt::Key_Backspace, {}}};
                        std::vector<std::pair<int, QString>> keys;
                        for (const QString& character : characters)
                            keys.emplace_back(KeyOf(character), character);
                        return keys;
                    });
}

bool WebEnginePage::Choose(const LiveElement& select, const std::string& optionText) {
    // The script answers how many options to pass, negative upwards: one arrow key each.
    const quint64 token = ++NextHandle_;
    return SendKeys(ChooseScript(select.handle, token, ToQString(optionText)), token, [](int steps) {
        return std::vector<std::pair<int, QString>>(static_cast<std::size_t>(std::abs(steps)),
                                                    {steps > 0 ? Qt::Key_Down : Qt::Key_Up, QString()});
    });
}

bool WebEnginePage::SendKeys(const QString& armScript, quint64 token,
                             const std::function<std::vector<std::pair<int, QString>>(int)>& keysFor) {
    QWidget* const target = InputTarget();
    if (!target) return false;
    const QVariant armed = RunAndWait(armScript, std::nullopt);
    if (armed.typeId() != QMetaType::Int && armed.typeId() != QMetaType::Double) return false;
    const int keyCount = armed.toInt();
    if (keyCount == 0) return true;
    // The view takes keys only while it holds the focus, as a window a person types into does.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(target, &focusIn);
    for (const auto& [key, character] : keysFor(keyCount)) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, character);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, character);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
    }
    // Keys the page has seen are told within moments even on a busy machine; keys lost on their way
    // (the view losing the focus to the engine's own start-up) are never told, so the wait is bounded.
    constexpr int kTypedLimitMs = 10000;
    const std::optional<QVariant> typed = WaitForTold(QLatin1StringView(kToldTyped), token, kTypedLimitMs);
    return typed && typed->toBool();
}

QVariant WebEnginePage::RunAndWait(const QString& script, std::optional<int> limitMs) {
    struct Answer {
        bool arrived = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    Page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant& result) {
                             answer->arrived = true;
                             answer->value = result;
                             if (waiting) waiting->quit();
                         });
    if (!answer->arrived) {
        if (limitMs) QTimer::singleShot(*limitMs, &loop, &QEventLoop::quit);
        ExecWait(loop);
    }
    return answer->value;
}

void WebEnginePage::ExecWait(QEventLoop& loop) {
    QEventLoop* const outer = std::exchange(ActionLoop_, &loop);
    loop.exec();
    ActionLoop_ = outer;
}

bool WebEnginePage::SetValue(const Document& doc, int input, const std::string& value) {
    const std::shared_ptr<Document> held = Document_;
    DomElement* element = ElementOf(doc, input, DomElement::Kind::Input);
    if (!element || !Act(input, element->kind, QStringLiteral("e.value = ") + JsString(value))) return false;
    element->value = value;
    return true;
}

bool WebEnginePage::SetChecked(const Document& doc, int input, bool checked) {
    const std::shared_ptr<Document> held = Document_;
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
    const std::shared_ptr<Document> held = Document_;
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
    const std::shared_ptr<Document> held = Document_;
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
    const DomElement* target = &doc == Document_.get() ? doc.At(element) : nullptr;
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
    Page_->runJavaScript(QStringLiteral("fetch(%1 + '/', {method: 'HEAD', mode: 'no-cors', credentials: "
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

#include "WebEnginePage.moc"
