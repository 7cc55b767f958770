/*
 * Starts dbus-daemon processes for tests and puts fake desktop services on a bus. Both ways of
 * starting a daemon share one configuration apart from the listening address, and learn the final
 * address from the line the daemon prints: one uses fork and exec and stores it in the
 * environment, the other uses QProcess and keeps it for Connect. The notification and login fakes
 * register through one helper and record their calls for the test to read, while the silent socket
 * and the silent secret service leave their clients waiting.
 */
#include "PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusError>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kiboro::test {

namespace {

// Any peer may own any name and call anything; no service is ever started on demand, so only the
// fakes a test registers are there.
std::string BusConfig(const std::string& listen) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" +
           listen + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Bounds each single wait in PrivateBus, not the whole start: for the process to start, for each
// piece of its output, and for its end.
constexpr int kStartTimeoutMs = 30'000;

// The object is registered before the name, so a client that sees the service appear can already
// call it. ExportAllSlots is what makes Notify and Inhibit callable over the bus.
std::string RegisterOn(QDBusConnection bus, QObject* object, const QString& service, const QString& path) {
    if (!bus.isConnected()) return "not connected: " + bus.lastError().message().toStdString();
    if (!bus.registerObject(path, object, QDBusConnection::ExportAllSlots))
        return "cannot register the object";
    if (!bus.registerService(service)) return "cannot own " + service.toStdString();
    return {};
}

}  // namespace

std::string StartSessionBusForThisProcess() {
    char folder[] = "/tmp/kiboro-test-bus-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return "no temporary folder for the bus configuration";
    const std::string config = std::string(folder) + "/bus.conf";
    // An abstract socket: nothing is left in the folder once the daemon has read its configuration.
    std::ofstream(config) << BusConfig("unix:tmpdir=/tmp");
    // The stream that wrote the file was a temporary, closed at the end of its statement, so the
    // daemon finds the text complete.
    const std::string configArgument = "--config-file=" + config;

    int output[2];
    if (::pipe(output) != 0) return "no pipe";
    // The child only sets itself up and becomes the daemon. If exec fails it leaves through _exit,
    // which skips the exit handlers and buffers copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=1",
                 nullptr);
        ::_exit(127);
    }
    ::close(output[1]);
    // The daemon prints its address once it has read the configuration and listens.
    std::string address;
    // After a failed fork the loop does not run; after a failed exec the child's end closes the
    // pipe and read returns 0. Both leave the address empty. The parent must have closed its own
    // writing end by now, or that end of file would never come.
    char c;
    while (pid > 0 && ::read(output[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(output[0]);
    std::filesystem::remove_all(folder);
    if (address.empty()) return "dbus-daemon printed no address (package dbus)";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return {};
}

PrivateBus::~PrivateBus() {
    // Qt holds a named connection until it is disconnected by name; dropping the copy that Connect
    // returned does not close it.
    for (const QString& name : Connections_) QDBusConnection::disconnectFromBus(name);
    if (Daemon_.state() != QProcess::NotRunning) {
        Daemon_.terminate();
        // Waits so that the daemon is gone before Folder_, which holds its socket, is removed.
        // Members are destroyed in reverse order, so QProcess kills a daemon that outlasts the
        // wait before the folder goes.
        Daemon_.waitForFinished(kStartTimeoutMs);
    }
}

std::string PrivateBus::Start() {
    if (!Folder_.isValid()) return "no temporary folder";
    const QString config = Folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(
            BusConfig("unix:path=" + Folder_.filePath(QStringLiteral("socket")).toStdString()).c_str()) < 0)
        return "cannot write " + config.toStdString();
    // Flushes QFile's buffer; without this the daemon could read an incomplete configuration.
    file.close();
    // The daemon ends with the test process, also when a test crashes.
    Daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!Daemon_.waitForStarted(kStartTimeoutMs)) return "dbus-daemon does not start (package dbus)";
    // The daemon prints its address once it listens.
    while (!Daemon_.canReadLine()) {
        // Output may come in pieces, so this repeats until a whole line is there. It also fails
        // when the daemon exits early, and its error output then tells why.
        if (!Daemon_.waitForReadyRead(kStartTimeoutMs))
            return "dbus-daemon printed no address: " + Daemon_.readAllStandardError().toStdString();
    }
    // The line still ends in its line break, which must not become part of the address.
    Address_ = QString::fromUtf8(Daemon_.readLine()).trimmed();
    return {};
}

QDBusConnection PrivateBus::Connect(const QString& name) {
    // Noted for the destructor. Whether the connection succeeded is not checked here; the Register
    // methods report one that is not connected.
    Connections_.append(name);
    return QDBusConnection::connectToBus(Address_, name);
}

SilentBus::SilentBus() {
    const std::string path = Folder_.filePath(QStringLiteral("socket")).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its ending zero: sun_path has 108 bytes on Linux, so 107 characters
    // fit and 108 are refused.
    if (!Folder_.isValid() || path.size() >= sizeof address.sun_path) {
        Error_ = "no short temporary folder for the socket";
        return;
    }
    // copy adds no ending zero; it comes from the zeroed address.
    path.copy(address.sun_path, path.size());
    Socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Never accepted: the kernel completes each connection in the backlog, where it stays unread.
    if (Socket_ < 0 || ::bind(Socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(Socket_, 64) != 0) {
        // When bind or listen failed, Socket_ is still open and the destructor closes it.
        Error_ = std::string("cannot listen on ") + path + ": " + std::strerror(errno);
    }
}

SilentBus::~SilentBus() {
    if (Socket_ >= 0) ::close(Socket_);
}

QString SilentBus::Address() const {
    return QStringLiteral("unix:path=") + Folder_.filePath(QStringLiteral("socket"));
}

std::string SilentSecretService::Register(QDBusConnection bus) {
    if (!bus.isConnected()) return "not connected: " + bus.lastError().message().toStdString();
    // SubPath at the root brings the calls for every path below it to handleMessage.
    if (!bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath))
        return "cannot register the object";
    if (!bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return "cannot own org.freedesktop.secrets";
    return {};
}

QString SilentSecretService::introspect(const QString&) const { return {}; }

bool SilentSecretService::handleMessage(const QDBusMessage&, const QDBusConnection&) {
    ++calls;
    // False would tell Qt that nobody handled the call, and the caller would get an error instead
    // of silence.
    return true;  // taken, and no answer ever goes back
}

std::string FakeNotificationService::Register(QDBusConnection bus) {
    return RegisterOn(std::move(bus), this, QStringLiteral("org.freedesktop.Notifications"),
                      QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout) {
    // Added before the id is taken from the size, so the first call gets 1 and the second 2, never
    // 0. A replacesId is only recorded and does not bring back the earlier id.
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return static_cast<uint>(calls.size());  // the notification's id
}

FakeLogin1Manager::~FakeLogin1Manager() {
    for (const int fd : ReadEnds_) ::close(fd);
}

std::string FakeLogin1Manager::Register(QDBusConnection bus) {
    return RegisterOn(std::move(bus), this, QStringLiteral("org.freedesktop.login1"),
                      QStringLiteral("/org/freedesktop/login1"));
}

QDBusUnixFileDescriptor FakeLogin1Manager::Inhibit(const QString& what, const QString& who,
                                                   const QString& why, const QString& mode) {
    calls.append({what, who, why, mode});
    int ends[2];
    // Close-on-exec: no process this test starts may hold an end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    // Goes in step with calls, so that Released can use a call's index.
    ReadEnds_.push_back(ends[0]);
    // The answer carries a copy of the writing end; this one is not kept.
    const QDBusUnixFileDescriptor handedOut(ends[1]);
    ::close(ends[1]);
    return handedOut;
}

bool FakeLogin1Manager::Released(int i) const {
    // at() throws for an index without a pipe.
    pollfd end{ReadEnds_.at(static_cast<std::size_t>(i)), POLLIN, 0};
    // The timeout of 0 makes this a look at the present state. While a copy of the writing end is
    // open and nothing is written, poll returns 0 and the answer is false; once the last copy
    // closes, it returns 1 with POLLHUP set.
    return ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP) != 0;
}

}  // namespace kiboro::test
