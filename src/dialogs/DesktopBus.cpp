#include "dialogs/DesktopBus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kiboro {

namespace {

// The few libdbus declarations the handshake needs, as its public headers have them.
struct LibDBusError {
    const char* name;
    const char* message;
    unsigned int dummy1 : 1;
    unsigned int dummy2 : 1;
    unsigned int dummy3 : 1;
    unsigned int dummy4 : 1;
    unsigned int dummy5 : 1;
    void* padding1;
};
struct LibDBusConnection;
struct LibDBusMessage;

// The address libdbus itself would take for the bus of kind: the variable's, else the bus's usual
// place. A session bus is only looked for in the user's runtime folder, never launched.
QString BusAddress(DesktopBus::Kind kind) {
    const bool session = kind == DesktopBus::Kind::Session;
    QString address = qEnvironmentVariable(session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    if (!session) return QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    if (!QFileInfo(socket).isAbsolute() || !QFileInfo::exists(socket)) return {};
    // Address values escape every byte but these.
    QString escaped;
    for (const char c : socket.toUtf8()) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_/.\\*", c) != nullptr)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("%%%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("unix:path=") + escaped;
}

// Connects to the bus at address and says hello, blocking, then closes the connection again. Empty
// when the daemon answered, else why not. libdbus is the library QtDBus itself runs on, so it is
// there wherever QtDBus is. Its dbus_bus_register would hold a lock of the whole process while it
// waits, which every other bus connection needs: the hello goes as a plain call instead.
QString Handshake(const QString& address) {
    QLibrary library(QStringLiteral("dbus-1"), 3);
    const auto errorInit = reinterpret_cast<void (*)(LibDBusError*)>(library.resolve("dbus_error_init"));
    const auto errorFree = reinterpret_cast<void (*)(LibDBusError*)>(library.resolve("dbus_error_free"));
    const auto openPrivate = reinterpret_cast<LibDBusConnection* (*)(const char*, LibDBusError*)>(
        library.resolve("dbus_connection_open_private"));
    const auto newCall =
        reinterpret_cast<LibDBusMessage* (*)(const char*, const char*, const char*, const char*)>(
            library.resolve("dbus_message_new_method_call"));
    const auto callAndWait =
        reinterpret_cast<LibDBusMessage* (*)(LibDBusConnection*, LibDBusMessage*, int, LibDBusError*)>(
            library.resolve("dbus_connection_send_with_reply_and_block"));
    const auto unrefMessage =
        reinterpret_cast<void (*)(LibDBusMessage*)>(library.resolve("dbus_message_unref"));
    const auto close =
        reinterpret_cast<void (*)(LibDBusConnection*)>(library.resolve("dbus_connection_close"));
    const auto unref =
        reinterpret_cast<void (*)(LibDBusConnection*)>(library.resolve("dbus_connection_unref"));
    if (!errorInit || !errorFree || !openPrivate || !newCall || !callAndWait || !unrefMessage || !close ||
        !unref)
        return QStringLiteral("libdbus cannot be loaded: ") + library.errorString();

    LibDBusError error;
    errorInit(&error);
    const auto failure = [&] {
        QString why = QString::fromUtf8(error.message != nullptr ? error.message : "no connection");
        errorFree(&error);
        return why;
    };
    LibDBusConnection* connection = openPrivate(address.toUtf8().constData(), &error);
    if (connection == nullptr) return failure();
    LibDBusMessage* hello =
        newCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello");
    LibDBusMessage* answer = nullptr;
    if (hello != nullptr) {
        const auto limitMs = std::chrono::milliseconds(DesktopBus::kConnectLimit).count();
        answer = callAndWait(connection, hello, static_cast<int>(limitMs), &error);
        unrefMessage(hello);
    }
    QString why;
    if (answer != nullptr)
        unrefMessage(answer);
    else
        why = hello != nullptr ? failure() : QStringLiteral("out of memory");
    close(connection);
    unref(connection);
    return why;
}

QString Why(const QDBusConnection& bus) {
    const QString message = bus.lastError().message();
    return message.isEmpty() ? QStringLiteral("not connected") : message;
}

}  // namespace

class DesktopBus::State final : public QObject, public std::enable_shared_from_this<State> {
  public:
    explicit State(Kind kind) : Kind_(kind) {}
    explicit State(const QDBusConnection& connection)
        : Known_(true),
          Connection_(connection),
          Failure_(connection.isConnected() ? QString() : Why(connection)) {}

    ~State() override {
        if (Handoff_) Handoff_->receiver = nullptr;
    }

    void WhenReady(QObject* context, Ready ready) {
        if (Known_) {
            ready(Connection_, Failure_);
            return;
        }
        Waiting_.emplace_back(context, std::move(ready));
        if (Handoff_) return;
        // Whoever waits gets an answer, also after letting go of every handle.
        KeepAlive_ = shared_from_this();
        Connect();
    }

  private:
    // Shared with the connecting thread, whose outcome is handed over on the main thread, and only
    // while the state is there to take it.
    struct Handoff {
        State* receiver = nullptr;
    };

    void Connect() {
        Handoff_ = std::make_shared<Handoff>();
        Handoff_->receiver = this;
        const QString address = BusAddress(Kind_);
        if (address.isEmpty()) {
            Finish(QDBusConnection(QString()), QStringLiteral("no session bus address"), {});
            return;
        }
        QTimer::singleShot(kConnectLimit, this, [this] {
            Finish(QDBusConnection(QString()),
                   QStringLiteral("no answer within %1 s").arg(kConnectLimit.count()), {});
        });
        static std::atomic<int> serial{0};
        const QString name =
            QStringLiteral("kiboro-%1-bus-%2")
                .arg(Kind_ == Kind::Session ? QStringLiteral("session") : QStringLiteral("system"))
                .arg(++serial);
        std::thread([address, name, handoff = Handoff_] {
            QString failure = Handshake(address);
            QDBusConnection bus{QString()};
            if (failure.isEmpty()) {
                // The daemon answers: QtDBus's own handshake gets its answer as quickly.
                bus = QDBusConnection::connectToBus(address, name);
                if (!bus.isConnected()) failure = Why(bus);
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [handoff, bus, failure, name] {
                    if (State* receiver = handoff->receiver)
                        receiver->Finish(bus, failure, name);
                    else if (bus.isConnected())
                        QDBusConnection::disconnectFromBus(name);
                },
                Qt::QueuedConnection);
        }).detach();
    }

    // name: the connection's own, to close it with; an answer that comes too late closes at once.
    void Finish(const QDBusConnection& bus, const QString& failure, const QString& name) {
        if (std::exchange(Known_, true)) {
            if (bus.isConnected()) QDBusConnection::disconnectFromBus(name);
            return;
        }
        // A caller may let go of the last handle from its callback.
        const std::shared_ptr<State> self = std::move(KeepAlive_);
        Connection_ = bus;
        Failure_ = failure;
        for (auto& [context, ready] : std::exchange(Waiting_, {}))
            if (context) ready(Connection_, Failure_);
    }

    Kind Kind_ = Kind::Session;
    bool Known_ = false;
    QDBusConnection Connection_{QString()};
    QString Failure_;
    std::vector<std::pair<QPointer<QObject>, Ready>> Waiting_;
    std::shared_ptr<Handoff> Handoff_;
    std::shared_ptr<State> KeepAlive_;  // while connecting
};

DesktopBus::DesktopBus(Kind kind) : State_(std::make_shared<State>(kind)) {}

DesktopBus::DesktopBus(const QDBusConnection& connection) : State_(std::make_shared<State>(connection)) {}

void DesktopBus::WhenReady(QObject* context, Ready ready) const {
    State_->WhenReady(context, std::move(ready));
}

void WithholdSessionBusUnlessItAnswers(const DesktopBus& sessionBus) {
    QEventLoop loop;
    std::optional<bool> answered;
    sessionBus.WhenReady(&loop, [&](const QDBusConnection& bus, const QString&) {
        answered = bus.isConnected();
        loop.quit();
    });
    // The answer, or its lack, comes within kConnectLimit.
    if (!answered) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // An address of no known kind: libdbus and GDBus alike refuse it without trying.
    if (!answered.value_or(false)) qputenv("DBUS_SESSION_BUS_ADDRESS", "none:");
}

}  // namespace kiboro
