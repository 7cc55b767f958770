#include "dialogs/PasswordKeyring.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QTimer>
#include <functional>
#include <system_error>

#include "text/QtText.h"

namespace kiboro {

namespace {

const QString kService = QStringLiteral("kiboro");

struct JobOutcome {
    QKeychain::Error error;
    QString errorString;
};

// Runs job to its end, or gives up after kWaitLimit (none then). onSuccess reads what the job found
// while it still exists: a job deletes itself once it has finished, and one given up on is left to
// do so whenever it finishes.
std::optional<JobOutcome> RunToEnd(QKeychain::Job* job,
                                   const std::function<void(QKeychain::Job&)>& onSuccess) {
    std::optional<JobOutcome> outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        outcome = JobOutcome{done->error(), done->errorString()};
        if (onSuccess && done->error() == QKeychain::NoError) onSuccess(*done);
        loop.quit();
    });
    QTimer::singleShot(PasswordKeyring::kWaitLimit, &loop, &QEventLoop::quit);
    job->start();
    // A job that fails at once has finished inside start(), before the loop could run.
    if (!outcome) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

// libsecret, through which qtkeychain reaches the Secret Service, keeps its first session with the
// keyring daemon for the life of the process, also once that daemon has gone: after the daemon
// restarts, every call fails ("the session does not exist") until the program restarts. Dropping
// that session makes the next call open a new one. False where libsecret is not used (KWallet).
bool DropSecretServiceSession() {
    using Disconnect = void (*)();
    const auto disconnect = reinterpret_cast<Disconnect>(
        QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect == nullptr) return false;
    disconnect();
    return true;
}

// Runs a job of makeJob; after a failure that a session with a daemon gone gives, once more on a
// new session.
std::optional<JobOutcome> Run(const std::function<QKeychain::Job*()>& makeJob,
                              const std::function<void(QKeychain::Job&)>& onSuccess = {}) {
    std::optional<JobOutcome> outcome = RunToEnd(makeJob(), onSuccess);
    if (outcome && outcome->error == QKeychain::OtherError && DropSecretServiceSession())
        outcome = RunToEnd(makeJob(), onSuccess);
    return outcome;
}

KeyringError FailureOf(const std::optional<JobOutcome>& outcome) {
    if (!outcome) {
        return {KeyringFailure::Unavailable,
                QStringLiteral("no answer within %1 s").arg(PasswordKeyring::kWaitLimit.count())};
    }
    switch (outcome->error) {
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return {KeyringFailure::Locked, outcome->errorString};
        case QKeychain::EntryNotFound:
            return {KeyringFailure::NotFound, outcome->errorString};
        default:
            return {KeyringFailure::Unavailable, outcome->errorString};
    }
}

// qtkeychain cannot tell a locked keyring from a missing entry: in a locked collection a lookup
// finds nothing and a delete removes nothing, both without an error. The Secret Service itself says
// whether its default collection, the one qtkeychain stores into, is locked. Where no Secret Service
// answers (KWallet, say) this is false and qtkeychain's own answer stands.
bool DefaultCollectionLocked() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Blocking without an event loop: a property read that the service answers at once.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        get, QDBus::Block, static_cast<int>(std::chrono::milliseconds(PasswordKeyring::kWaitLimit).count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

// Symbolic links resolved where the path exists, so that every spelling of one file names one entry.
QString AbsoluteName(const std::filesystem::path& file) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(file, ignored);
    return QFile::decodeName((absolute.empty() ? file : absolute).c_str());
}

struct FailureCause {
    KeyringFailure failure;
    const char* text;  // the first half of the user's sentence
    const char* line;  // for the headless log
};
constexpr FailureCause kCauses[] = {
    {KeyringFailure::Unavailable, "キーリングを利用できないため、", "no keyring is available"},
    {KeyringFailure::Locked, "キーリングがロックされているため、", "the keyring is locked"},
    {KeyringFailure::NotFound, "キーリングにこの会員のパスワードがないため、",
     "the keyring holds no password for this member"},
};

const FailureCause& CauseOf(KeyringFailure failure) {
    for (const FailureCause& cause : kCauses)
        if (cause.failure == failure) return cause;
    return kCauses[0];
}

struct ActionOutcome {
    KeyringAction action;
    const char* text;  // what became of the password
};
constexpr ActionOutcome kOutcomes[] = {
    {KeyringAction::Read,
     "パスワードを読み出せませんでした。パスワードなしで動作します。"
     "「楽天会員情報の設定」でパスワードを設定し直してください。"},
    {KeyringAction::Store, "パスワードをキーリングに保存できませんでした。設定は変更していません。"},
    {KeyringAction::Remove,
     "パスワードを設定ファイルに戻せませんでした。パスワードはキーリングに残したままです。"},
};

}  // namespace

PasswordKeyring::PasswordKeyring(const std::filesystem::path& settingsFile)
    : settingsFile_(AbsoluteName(settingsFile)) {}

QString PasswordKeyring::AccountName(const std::string& userId) const {
    return settingsFile_ + QLatin1Char('#') + ToQString(userId);
}

Result<std::string, KeyringError> PasswordKeyring::Read(const std::string& userId) const {
    QString password;
    const std::optional<JobOutcome> outcome = Run(
        [&] {
            auto* job = new QKeychain::ReadPasswordJob(kService);
            job->setKey(AccountName(userId));
            return job;
        },
        [&](QKeychain::Job& done) { password = static_cast<QKeychain::ReadPasswordJob&>(done).textData(); });
    if (outcome && outcome->error == QKeychain::NoError) return FromQString(password);
    KeyringError error = FailureOf(outcome);
    if (error.failure == KeyringFailure::NotFound && DefaultCollectionLocked())
        error.failure = KeyringFailure::Locked;
    return error;
}

std::optional<KeyringError> PasswordKeyring::Write(const std::string& userId,
                                                   const std::string& password) const {
    const std::optional<JobOutcome> outcome = Run([&] {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(AccountName(userId));
        job->setTextData(ToQString(password));
        return job;
    });
    if (outcome && outcome->error == QKeychain::NoError) return std::nullopt;
    return FailureOf(outcome);
}

std::optional<KeyringError> PasswordKeyring::Remove(const std::string& userId) const {
    // A delete in a locked collection would report success and keep the entry.
    if (DefaultCollectionLocked()) return KeyringError{KeyringFailure::Locked, {}};
    const std::optional<JobOutcome> outcome = Run([&] {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(AccountName(userId));
        return job;
    });
    if (outcome && (outcome->error == QKeychain::NoError || outcome->error == QKeychain::EntryNotFound))
        return std::nullopt;
    return FailureOf(outcome);
}

std::optional<KeyringError> TakePasswordFromKeyring(const std::filesystem::path& settingsFile,
                                                    AppSettings& settings) {
    if (settings.PasswordInKeyring == 0 || settings.UserID.empty()) return std::nullopt;
    Result<std::string, KeyringError> password = PasswordKeyring(settingsFile).Read(settings.UserID);
    if (!password) {
        settings.Password.clear();
        return password.error();
    }
    settings.Password = std::move(password).value();
    return std::nullopt;
}

QString KeyringFailureText(KeyringAction action, const KeyringError& error) {
    QString text = QString::fromUtf8(CauseOf(error.failure).text);
    for (const ActionOutcome& outcome : kOutcomes)
        if (outcome.action == action) text += QString::fromUtf8(outcome.text);
    if (!error.detail.isEmpty()) text += QStringLiteral("\n(") + error.detail + QLatin1Char(')');
    return text;
}

std::string KeyringFailureLine(const KeyringError& error) {
    std::string line = std::string("password not read from the keyring: ") + CauseOf(error.failure).line;
    if (!error.detail.isEmpty()) line += " (" + error.detail.toStdString() + ")";
    return line + "; orders log in without a password";
}

}  // namespace kiboro
