#include "desktop/SleepInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "core/WaitingOrders.h"

namespace kiboro {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
// logind answers at once; one that has not answered by then is taken as absent.
constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

SleepInhibitor::SleepInhibitor(const core::OrderTable& table, const core::Clock& clock,
                               const order::QtScheduler& scheduler, DesktopBus systemBus, QObject* parent)
    : QObject(parent), Table_(table), Clock_(clock), Scheduler_(scheduler), Bus_(std::move(systemBus)) {
    connect(&Scheduler_, &order::QtScheduler::ClockTicked, this, &SleepInhibitor::Update);
}

void SleepInhibitor::Update() {
    const bool wanted = Scheduler_.OrderRunning() || core::HasWaitingOrder(Table_, Clock_.Now());
    if (!wanted) {
        Lock_ = QDBusUnixFileDescriptor();
        return;
    }
    if (!Lock_.isValid() && !Requesting_ && !Unavailable_) Request();
}

void SleepInhibitor::Request() {
    Requesting_ = true;
    Bus_.WhenReady(this, [this](const QDBusConnection& bus, const QString& failure) {
        if (!failure.isEmpty()) {
            Requesting_ = false;
            GiveUp(QStringLiteral("no system bus: ") + failure);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << QStringLiteral("kiboro")
             << QString::fromUtf8("注文の予定があります") << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            // The answer holds a copy of the descriptor until the watcher goes.
            watcher->deleteLater();
            Requesting_ = false;
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            if (reply.isError()) {
                GiveUp(reply.error().message());
                return;
            }
            if (!reply.value().isValid()) {
                GiveUp(QStringLiteral("logind handed out no file descriptor"));
                return;
            }
            Lock_ = reply.value();
            // The orders may have run or gone while the call was under way.
            Update();
        });
    });
}

void SleepInhibitor::GiveUp(const QString& reason) {
    Unavailable_ = true;
    emit Unavailable(reason);
}

}  // namespace kiboro
