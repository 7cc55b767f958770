#pragma once
// D-Bus for tests: a dbus-daemon of its own (Debian's dbus package) on a socket in a temporary
// folder, configured to start no service and to let every peer own any name and call anything; and
// the desktop services kiboro talks to, as small fakes that register on such a bus and record what
// they are asked. kiboro is pointed at a bus through DBUS_SESSION_BUS_ADDRESS or
// DBUS_SYSTEM_BUS_ADDRESS (a process of its own) or through a connection handed in.
//
//   kiboro::test::PrivateBus bus;
//   ASSERT_EQ(bus.Start(), "");
//   kiboro::test::FakeNotificationService notifications;
//   ASSERT_EQ(notifications.Register(bus.Connect("notifications")), "");
//   ... run kiboro with DBUS_SESSION_BUS_ADDRESS=bus.Address() ...
//   QTRY_COMPARE(notifications.calls.size(), 1);

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <string>
#include <vector>

namespace kiboro::test {

// A bus of the same kind for the whole test process, without Qt (call it before the application
// exists): started as a child process, and this process's DBUS_SESSION_BUS_ADDRESS, and so that of
// every process it starts, pointed at it; an empty text on success, else why not. Call it once,
// before anything in the process talks to D-Bus: Qt and libsecret each keep the first session
// connection they make. The bus is never stopped: it ends with the process, since libsecret ends a
// process whose session bus goes away.
std::string StartSessionBusForThisProcess();

class PrivateBus {
  public:
    PrivateBus() = default;
    ~PrivateBus();  // closes the connections made here and stops the daemon
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon; an empty text on success, else why not.
    std::string Start();
    // The address to give a client, e.g. as DBUS_SESSION_BUS_ADDRESS.
    const QString& Address() const { return Address_; }
    // A new connection to this bus under name, unique in this process.
    QDBusConnection Connect(const QString& name);

  private:
    QTemporaryDir Folder_;
    QProcess Daemon_;
    QString Address_;
    QStringList Connections_;
};

// A bus whose daemon hangs: a UNIX socket that takes every connection and never says a word, so a
// client's handshake waits for ever. Address() for DBUS_SESSION_BUS_ADDRESS or
// DBUS_SYSTEM_BUS_ADDRESS; the socket goes with the object.
class SilentBus {
  public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // Empty when the socket listens, else why not.
    const std::string& Error() const { return Error_; }
    QString Address() const;

  private:
    QTemporaryDir Folder_;
    int Socket_ = -1;
    std::string Error_;
};

// org.freedesktop.secrets that takes every call on every path and never answers it, as a keyring
// daemon that hangs. calls counts what it was asked.
class SilentSecretService : public QDBusVirtualObject {
  public:
    std::string Register(QDBusConnection bus);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    int calls = 0;
};

// The body of a notice of an order that succeeded with its receipt's figure: "自動注文が成功しました" and
// a line such as "注文の秒から +0.012 ms で送信".
inline QRegularExpression SuccessWithTheFormsTime() {
    return QRegularExpression(
        QString::fromUtf8("^自動注文が成功しました\n注文の秒から [+-][0-9]+(\\.[0-9]{1,3})? ms で送信$"));
}

// org.freedesktop.Notifications at /org/freedesktop/Notifications: records each Notify.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };

    // Takes the service's name on bus; an empty text on success, else why not.
    std::string Register(QDBusConnection bus);

    QList<Call> calls;

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
};

// org.freedesktop.login1 at /org/freedesktop/login1 with its manager's Inhibit, which hands out
// the writing end of a pipe as logind does and keeps the reading end: the inhibitor is released
// when every copy of the handed-out end is closed, which the reading end sees as a hang-up.
class FakeLogin1Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public:
    struct Call {
        QString what;
        QString who;
        QString why;
        QString mode;
    };

    FakeLogin1Manager() = default;
    ~FakeLogin1Manager() override;

    std::string Register(QDBusConnection bus);

    QList<Call> calls;
    // Whether the descriptor handed out at call i has been closed by everyone who held it.
    bool Released(int i) const;

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

  private:
    std::vector<int> ReadEnds_;
};

}  // namespace kiboro::test
