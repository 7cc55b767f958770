#include "desktop/OrderNotifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include "qt/QtText.h"

namespace kiboro {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kAppName = QStringLiteral("kiboro");
// The answer only says whether the notice was shown; a service that has not answered by then is
// taken as absent and the fallback shows the notice.
constexpr int kAnswerTimeoutMs = 5000;
// The urgency hint: a failed or skipped order, and a problem found before the second, stay on screen
// until seen.
constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;

}  // namespace

OrderNotifier::OrderNotifier(DesktopBus sessionBus, Fallback fallback, QObject* parent)
    : QObject(parent), Bus_(std::move(sessionBus)), Fallback_(std::move(fallback)) {}

void OrderNotifier::Notify(const std::string& itemName, core::NoticeOutcome outcome,
                           std::optional<double> submittedMs) {
    Send(ToQString(itemName), ToQString(core::NoticeBody(outcome, submittedMs)),
         outcome != core::NoticeOutcome::Succeeded);
}

void OrderNotifier::NotifyCheckProblem(const core::OrderItem& entry) {
    Send(ToQString(entry.Name), ToQString(entry.Status), true);
}

void OrderNotifier::NotifyHandedToPerson(const core::OrderItem& entry, const std::string& reason) {
    Send(ToQString(entry.Name),
         QStringLiteral("注文を自動で続けられません。注文ウィンドウで続けてください（%1）")
             .arg(QString::fromStdString(reason)),
         true);
}

void OrderNotifier::Send(const QString& title, const QString& body, bool critical) {
    Bus_.WhenReady(this, [this, title, body, critical](const QDBusConnection& bus, const QString& failure) {
        if (!failure.isEmpty()) {
            NotSent(title, body, QStringLiteral("no session bus: ") + failure);
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        const QVariantMap hints{
            {QStringLiteral("desktop-entry"), kAppName},
            {QStringLiteral("urgency"), QVariant::fromValue(critical ? kCriticalUrgency : kNormalUrgency)},
        };
        // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
        call << kAppName << 0u << kAppName << title << body << QStringList() << hints << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
            watcher->deleteLater();
            if (watcher->isError()) NotSent(title, body, watcher->error().message());
        });
    });
}

void OrderNotifier::OrderDue(const core::OrderItem& entry, const core::AppSettings& settings) {
    if (settings.UserID.empty() && core::NoAccountNoticeDue(entry))
        Notify(entry.Name, core::NoticeOutcome::NoAccount, std::nullopt);
}

void OrderNotifier::NotSent(const QString& title, const QString& body, const QString& reason) {
    if (Fallback_) Fallback_(title, body);
    if (!std::exchange(Reported_, true)) emit Unavailable(reason);
}

}  // namespace kiboro
