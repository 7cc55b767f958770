/*
 * Runs a gnome-keyring-daemon as a child process and talks to it over the session bus. The
 * constructor only prepares the child's environment. Start launches the daemon and polls the
 * Secret Service until a default collection exists, Lock acts on that collection, and Stop ends
 * the process and waits for its bus name to go. Those three return a text that is empty on
 * success, while Lookup reports a failed look straight to gtest. The D-Bus helpers use
 * QDBusConnection::sessionBus(), so the process's session bus must be set before the first of them
 * is called.
 */
#include "KeyringTestSupport.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <filesystem>

namespace kiboro::test {

namespace {

constexpr int kWaitMs = 30'000;
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QByteArray kKeyringPassword = "test-keyring-password";

// A helper process ends with the test process, also when the test crashes.
void EndWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

QDBusMessage CallSecretService(const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
}

// The default collection's object path; empty while there is none (or no Secret Service).
QString DefaultCollection() {
    const QDBusMessage reply = CallSecretService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // The Secret Service answers "/" for an alias that names no collection. It becomes an empty
    // string here, so callers test for absence in one way.
    return path == QStringLiteral("/") ? QString() : path;
}

bool SecretServiceOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value();
}

}  // namespace

bool TestKeyring::Installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

TestKeyring::TestKeyring() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These come from the surrounding desktop session and would point the child at the keyring or
    // agent already running there.
    for (const char* variable : {"GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        environment.remove(QString::fromLatin1(variable));
    const QString home = Home_.path();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home + QLatin1Char('/') + QString::fromLatin1(variable);
        std::filesystem::create_directories(folder.toStdString());
        std::filesystem::permissions(folder.toStdString(), std::filesystem::perms::owner_all);
        environment.insert(QString::fromLatin1(variable), folder);
    }
    Daemon_.setProcessEnvironment(environment);
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. The
    // death signal set there survives the exec.
    Daemon_.setChildProcessModifier(EndWithParent);
}

TestKeyring::~TestKeyring() { Stop(); }

std::string TestKeyring::Start() {
    if (!Home_.isValid()) return "no temporary folder";
    // --unlock reads the login keyring's password from standard input until it ends.
    Daemon_.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    if (!Daemon_.waitForStarted(kWaitMs)) return "gnome-keyring-daemon does not start";
    Daemon_.write(kKeyringPassword);
    Daemon_.closeWriteChannel();
    // The wait also ends when the daemon exits, so a failed start is told at once and not after
    // kWaitMs. The second look at the collection then tells the two endings apart.
    if (!QTest::qWaitFor(
            [&] { return !DefaultCollection().isEmpty() || Daemon_.state() == QProcess::NotRunning; },
            kWaitMs) ||
        DefaultCollection().isEmpty()) {
        return "gnome-keyring-daemon offers no default collection: " +
               Daemon_.readAllStandardError().toStdString();
    }
    return {};
}

std::string TestKeyring::Stop() {
    // Lets the destructor call Stop again after an explicit Stop, or when the daemon was not
    // started.
    if (Daemon_.state() == QProcess::NotRunning) return {};
    Daemon_.terminate();
    if (!Daemon_.waitForFinished(kWaitMs)) return "gnome-keyring-daemon does not end";
    // The bus notices the closed connection separately from the end of the process. Without this
    // wait a following Start could still find the old daemon's name.
    if (!QTest::qWaitFor([] { return !SecretServiceOnBus(); }, kWaitMs))
        return "the Secret Service stays on the bus";
    return {};
}

std::string TestKeyring::Lock() {
    const QString collection = DefaultCollection();
    if (collection.isEmpty()) return "no default collection to lock";
    const QDBusMessage reply = CallSecretService(
        QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return "Lock failed: " + reply.errorMessage().toStdString();
    return {};
}

std::optional<std::string> TestKeyring::Lookup(const QString& account) const {
    // qtkeychain keeps an entry's service and account in the attributes "server" and "user".
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("kiboro"), QStringLiteral("user"), account});
    if (!tool.waitForFinished(kWaitMs) || tool.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "secret-tool does not run (package libsecret-tools)";
        return std::nullopt;
    }
    // Exit code 1 and nothing said: there is no such entry; anything said is a failure to look.
    if (const QByteArray error = tool.readAllStandardError(); !error.isEmpty())
        ADD_FAILURE() << "secret-tool: " << error.toStdString();
    // The exit code decides, not the output: an entry with an empty password gives an empty
    // string, not nullopt.
    if (tool.exitCode() != 0) return std::nullopt;
    return tool.readAllStandardOutput().toStdString();
}

}  // namespace kiboro::test
