/*
 * Keeps passwords in the desktop's keyring, settles at the start which password the settings use,
 * and words the failures for the user and the log. A keyring operation creates a KeyringCall,
 * waits for the session bus in OnSessionBus and then runs a qtkeychain job through RunJob.
 * AskLocked adds what the job cannot tell: whether the collection is locked. Whichever comes
 * first, the outcome or the time limit, ends the call, and the caller hears of it through the
 * event loop. KeyringPasswordAtStart builds on these operations and passes the answer to
 * SettlePasswordAtStart.
 */
#include "dialogs/PasswordKeyring.h"

#include <qt6keychain/keychain.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QLibrary>
#include <QTimer>
#include <memory>
#include <system_error>

#include "qt/QtText.h"

namespace kiboro {

using core::KeyringFailure;

namespace {

// Part of the key of every stored entry: with another value, the entries already in the keyring
// would no longer be found.
const QString kService = QStringLiteral("kiboro");

KeyringError NoAnswer() {
    return {KeyringFailure::Unavailable,
            QStringLiteral("no answer within %1 s").arg(PasswordKeyring::kWaitLimit.count())};
}

// One keyring call: it ends once, with its outcome or after kWaitLimit with none, and hands that to
// its caller's context, whose child it is, through the event loop.
class KeyringCall final : public QObject {
  public:
    // The clock starts here, before the bus is asked, so one limit covers the bus, the job, its
    // retry and the lock query: if the bus takes 4 s to answer, 26 of the 30 s remain. The timer
    // is bound to this object and dies with it.
    KeyringCall(QObject* context, std::function<void(const KeyringError&)> fail)
        : QObject(context), Fail_(std::move(fail)) {
        QTimer::singleShot(PasswordKeyring::kWaitLimit, this, [this] { Fail(NoAnswer()); });
    }

    // Hands deliver to the context, unless the call has ended already.
    void End(std::function<void()> deliver) {
        // The first outcome wins. An answer that arrives between the timeout and the deletion of
        // this object, or the other way round, is dropped here, so the caller is never told twice.
        if (std::exchange(Ended_, true)) return;
        // Posted to the parent rather than to this object, which is about to go. Being queued,
        // deliver cannot run inside the caller's own call, and Qt discards it if the parent is
        // destroyed first.
        QMetaObject::invokeMethod(parent(), std::move(deliver), Qt::QueuedConnection);
        // Not a plain delete: End runs inside callbacks of the timer, the job or the watcher that
        // are still bound to this object. Its deletion cuts those connections, so a late job finds
        // nobody to tell.
        deleteLater();
    }
    void Fail(const KeyringError& error) {
        // Copies the callback and the error into the closure, because this object may be gone when
        // the closure runs.
        End([fail = Fail_, error] { fail(error); });
    }

  private:
    std::function<void(const KeyringError&)> Fail_;
    bool Ended_ = false;
};

// Values copied out of a finished job, so that they can be used after the job has deleted itself.
struct JobOutcome {
    QKeychain::Error error;
    QString errorString;
};

// libsecret, through which qtkeychain reaches the Secret Service, keeps its first session with the
// keyring daemon for the life of the process, also once that daemon has gone: after the daemon
// restarts, every call fails ("the session does not exist") until the program restarts. Dropping
// that session makes the next call open a new one. False where libsecret is not used (KWallet).
bool DropSecretServiceSession() {
    using Disconnect = void (*)();
    // Looked up at run time under major version 0, so this needs no link to libsecret. The result
    // is null when the library or the symbol cannot be found.
    const auto disconnect = reinterpret_cast<Disconnect>(
        QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect == nullptr) return false;
    disconnect();
    return true;
}

using MakeJob = std::function<QKeychain::Job*()>;

// Runs a job of makeJob for call; after a failure that a session with a daemon gone gives, once
// more on a new session. onSuccess reads what the job found while it still exists: a job deletes
// itself once it has finished.
void RunJob(KeyringCall* call, const MakeJob& makeJob, const std::function<void(QKeychain::Job&)>& onSuccess,
            const std::function<void(const JobOutcome&)>& then, bool retried = false) {
    // A fresh job for each run: the one that failed deletes itself and cannot be started again,
    // which is why callers pass a maker and not a job.
    QKeychain::Job* job = makeJob();
    // With call as the context, the handler does not run once the call has been deleted. The
    // lambda holds copies of makeJob, onSuccess and then, since the caller's objects are gone by
    // the time the job finishes.
    QObject::connect(job, &QKeychain::Job::finished, call, [=](QKeychain::Job* done) {
        const JobOutcome outcome{done->error(), done->errorString()};
        // Only OtherError is tried again, and once at most. A first OtherError drops the session
        // and starts a second run with retried true; a second OtherError then goes to then and
        // ends as Unavailable. Without libsecret the first failure is final.
        if (outcome.error == QKeychain::OtherError && !retried && DropSecretServiceSession()) {
            RunJob(call, makeJob, onSuccess, then, true);
            return;
        }
        // Comes before then, which in Read uses the password stored here. Write and Remove pass an
        // empty onSuccess, hence the test.
        if (outcome.error == QKeychain::NoError && onSuccess) onSuccess(*done);
        then(outcome);
    });
    job->start();
}

// For failed jobs alone: callers handle NoError first, as it would come out as Unavailable here.
// Refused access counts as Locked, whether the keyring or the user refused; errors without a case
// of their own, OtherError among them, count as Unavailable.
KeyringError FailureOf(const JobOutcome& outcome) {
    switch (outcome.error) {
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return {KeyringFailure::Locked, outcome.errorString};
        case QKeychain::EntryNotFound:
            return {KeyringFailure::NotFound, outcome.errorString};
        default:
            return {KeyringFailure::Unavailable, outcome.errorString};
    }
}

// qtkeychain cannot tell a locked keyring from a missing entry: in a locked collection a lookup
// finds nothing and a delete removes nothing, both without an error. The Secret Service itself says
// whether its default collection, the one qtkeychain stores into, is locked. Where no Secret Service
// answers (KWallet, say) this is false and qtkeychain's own answer stands.
void AskLocked(KeyringCall* call, const QDBusConnection& bus, const std::function<void(bool)>& then) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // asyncCall takes its timeout in milliseconds as an int: 30 s becomes 30000. The call's own
    // timer started earlier, so it normally runs out first.
    const auto timeoutMs = std::chrono::milliseconds(PasswordKeyring::kWaitLimit).count();
    // A child of call: if the call ends first, the watcher goes with it and then is never run.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, static_cast<int>(timeoutMs)), call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, call, [watcher, then] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Properties.Get wraps its value in a D-Bus variant, so it is unpacked twice, first to
        // QDBusVariant and then to the bool inside. An error reply, a timeout or a reply without
        // arguments gives false, that is, not locked.
        then(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
             qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool());
    });
}

// Runs start(call, bus) for context once the session bus has answered; fails the call without one.
void OnSessionBus(const DesktopBus& sessionBus, KeyringCall* call,
                  std::function<void(KeyringCall*, const QDBusConnection&)> start) {
    // The call itself is the context, so a bus that answers after the call has timed out and been
    // deleted starts no job.
    sessionBus.WhenReady(
        call, [call, start = std::move(start)](const QDBusConnection& bus, const QString& failure) {
            if (!failure.isEmpty()) {
                call->Fail({KeyringFailure::Unavailable, QStringLiteral("no session bus: ") + failure});
                return;
            }
            // Passes the bus on for AskLocked; the qtkeychain jobs are not given it.
            start(call, bus);
        });
}

// Symbolic links resolved where the path exists, so that every spelling of one file names one entry.
QString AbsoluteName(const std::filesystem::path& file) {
    // On an error weakly_canonical returns an empty path instead of throwing, and the name falls
    // back to the path as it was given. Parts of the path that do not exist yet are no error.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(file, ignored);
    return QFile::decodeName((absolute.empty() ? file : absolute).c_str());
}

// One row per failure. text is followed directly by the text of an ActionOutcome, so it ends in a
// comma and has to read on into each of those sentences.
struct FailureCause {
    KeyringFailure failure;
    const char* text;  // the first half of the user's sentence
    const char* line;  // for the headless log
};
// Rows are found by their failure value, so their order is free except for the first, which
// CauseOf returns for a value without a row.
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
    const char* line;  // the same for the headless log, where it says it
};
// In line, %1 marks the place of the cause. The member dialog's three actions have an empty line,
// so KeyringFailureLine gives an empty string for them. The first row is the fallback, as in
// kCauses.
constexpr ActionOutcome kOutcomes[] = {
    {KeyringAction::Read,
     "パスワードを読み出せませんでした。パスワードなしで動作します。"
     "「楽天会員情報の設定」でパスワードを設定し直してください。",
     "password not read from the keyring: %1; orders log in without a password"},
    {KeyringAction::MoveIn,
     "設定ファイルのパスワードをキーリングに移せませんでした。パスワードは設定ファイルに保存したままです。",
     "the settings file's password not moved into the keyring: %1; it stays in the settings file"},
    {KeyringAction::Store, "パスワードをキーリングに保存できませんでした。設定は変更していません。", ""},
    {KeyringAction::Remove,
     "パスワードを設定ファイルに戻せませんでした。パスワードはキーリングに残したままです。", ""},
    {KeyringAction::Clear,
     "キーリングのパスワードを削除できませんでした。パスワードは設定ファイルに保存しました。", ""},
};

const ActionOutcome& OutcomeOf(KeyringAction action) {
    for (const ActionOutcome& outcome : kOutcomes)
        if (outcome.action == action) return outcome;
    return kOutcomes[0];
}

}  // namespace

// The path is resolved once, here, so all accounts of this object begin with the same string even
// if a link on the path changes later.
PasswordKeyring::PasswordKeyring(const std::filesystem::path& settingsFile, DesktopBus sessionBus)
    : SettingsFile_(AbsoluteName(settingsFile)), Bus_(std::move(sessionBus)) {}

// For example, settings file /home/u/kiboro.ini and member abc give "/home/u/kiboro.ini#abc".
// Read, Write and Remove must all build the key here, or one would miss what another stored.
QString PasswordKeyring::AccountName(const std::string& userId) const {
    return SettingsFile_ + QLatin1Char('#') + ToQString(userId);
}

// Looks the entry up first and asks about the lock only when nothing was found, since that is the
// one result a locked collection can disguise.
void PasswordKeyring::Read(const std::string& userId, QObject* context, const ReadDone& done) const {
    auto* call = new KeyringCall(context, [done](const KeyringError& error) { done(error); });
    OnSessionBus(Bus_, call,
                 [account = AccountName(userId), done](KeyringCall* call, const QDBusConnection& bus) {
                     // Shared by two callbacks: the first fills it while the job still exists, the
                     // second hands it on after the job has reported success.
                     auto password = std::make_shared<QString>();
                     RunJob(
                         call,
                         [account] {
                             auto* job = new QKeychain::ReadPasswordJob(kService);
                             job->setKey(account);
                             return job;
                         },
                         [password](QKeychain::Job& job) {
                             *password = static_cast<QKeychain::ReadPasswordJob&>(job).textData();
                         },
                         [call, bus, password, done](const JobOutcome& outcome) {
                             if (outcome.error == QKeychain::NoError) {
                                 call->End([done, found = FromQString(*password)] { done(found); });
                                 return;
                             }
                             const KeyringError error = FailureOf(outcome);
                             // Locked and Unavailable are already definite and need no second
                             // question.
                             if (error.failure != KeyringFailure::NotFound) {
                                 call->Fail(error);
                                 return;
                             }
                             AskLocked(call, bus, [call, error](bool locked) {
                                 // When locked, the detail is left empty: the job's own words
                                 // speak of a missing entry and would contradict the cause. When
                                 // not locked, the original NotFound error stands.
                                 call->Fail(locked ? KeyringError{KeyringFailure::Locked, {}} : error);
                             });
                         });
                 });
}

// Leaves the bus unused: unlike Read and Remove, it takes the job's own outcome as the answer
// without a lock query.
void PasswordKeyring::Write(const std::string& userId, const std::string& password, QObject* context,
                            const Done& done) const {
    auto* call = new KeyringCall(context, [done](const KeyringError& error) { done(error); });
    OnSessionBus(Bus_, call,
                 [account = AccountName(userId), secret = ToQString(password), done](KeyringCall* call,
                                                                                     const QDBusConnection&) {
                     RunJob(
                         call,
                         [account, secret] {
                             auto* job = new QKeychain::WritePasswordJob(kService);
                             job->setKey(account);
                             job->setTextData(secret);
                             return job;
                         },
                         {},
                         [call, done](const JobOutcome& outcome) {
                             if (outcome.error == QKeychain::NoError)
                                 call->End([done] { done(std::nullopt); });
                             else
                                 call->Fail(FailureOf(outcome));
                         });
                 });
}

// Asks about the lock before the job, not after as Read does, because the job's result could not
// show that the entry was kept.
void PasswordKeyring::Remove(const std::string& userId, QObject* context, const Done& done) const {
    auto* call = new KeyringCall(context, [done](const KeyringError& error) { done(error); });
    OnSessionBus(
        Bus_, call, [account = AccountName(userId), done](KeyringCall* call, const QDBusConnection& bus) {
            // A delete in a locked collection would report success and keep the entry.
            AskLocked(call, bus, [call, account, done](bool locked) {
                if (locked) {
                    call->Fail({KeyringFailure::Locked, {}});
                    return;
                }
                RunJob(
                    call,
                    [account] {
                        auto* job = new QKeychain::DeletePasswordJob(kService);
                        job->setKey(account);
                        return job;
                    },
                    {},
                    [call, done](const JobOutcome& outcome) {
                        // An entry that is already gone is the state the caller wants, so a
                        // repeated Remove succeeds too.
                        if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
                            call->End([done] { done(std::nullopt); });
                        else
                            call->Fail(FailureOf(outcome));
                    });
            });
        });
}

// Holds settings by reference and writes its result there, so the settings must outlive this
// object.
KeyringPasswordAtStart::KeyringPasswordAtStart(PasswordKeyring keyring, core::AppSettings& settings,
                                               QObject* parent)
    : QObject(parent), Keyring_(std::move(keyring)), Settings_(settings) {}

// Picks one of three requests from the settings. None and Read and Write all end in settle, which
// runs later on the event loop, so settled is never called from inside Start.
void KeyringPasswordAtStart::Start(const std::function<void(const Settled&)>& settled) {
    const core::KeyringRequest request = core::PasswordRequestAtStart(Settings_);
    // What the keyring answered, told as the start's notice says.
    auto settle = [this, request, settled](const core::Result<std::string, KeyringFailure>& answer,
                                           const std::optional<KeyringError>& error) {
        // After Drop the answer is thrown away whole: the settings stay as the member chose them,
        // and settled is not called either.
        if (Dropped_) return;
        // Cleared before settled runs, so a callback that asks PasswordAwaited already gets false.
        Awaited_ = false;
        const core::PasswordSettled outcome = core::SettlePasswordAtStart(Settings_, request, answer);
        Settled told{outcome.storeNow, {}, {}};
        // Dereferences error, so NotRead and NotMoved may come only with a failed answer. The
        // failing branches of Read and Write below pass the error along; success and the None
        // request pass nullopt.
        const auto tell = [&](KeyringAction action) {
            told.text = KeyringFailureText(action, *error);
            told.line = KeyringFailureLine(action, *error);
        };
        switch (outcome.notice) {
            case core::PasswordNotice::None:
                break;
            case core::PasswordNotice::NotRead:
                tell(KeyringAction::Read);
                break;
            case core::PasswordNotice::NotMoved:
                tell(KeyringAction::MoveIn);
                break;
            case core::PasswordNotice::FlagRestored:
                told.text = QStringLiteral(
                    "設定ファイルに「パスワードをキーリングに保存する」の設定がなかったため、"
                    "パスワードをキーリングから読み出し、設定を元に戻しました。");
                told.line =
                    "the settings file had lost PasswordInKeyring (rewritten by another program); the "
                    "password "
                    "was read from the keyring and PasswordInKeyring=1 is stored again";
                break;
        }
        settled(told);
    };
    switch (request) {
        case core::KeyringRequest::None:
            // No keyring is asked, so NotFound stands in as the answer and there is no error to
            // tell. Queued, so that settled comes after Start has returned, as with the other
            // requests.
            QMetaObject::invokeMethod(
                this, [settle] { settle(KeyringFailure::NotFound, std::nullopt); }, Qt::QueuedConnection);
            return;
        case core::KeyringRequest::Read:
            // Set for Read alone: with Write the password is already in the settings, and an order
            // can log in with it meanwhile.
            Awaited_ = true;
            Keyring_.Read(Settings_.UserID, this,
                          [settle](const core::Result<std::string, KeyringError>& password) {
                              if (password)
                                  settle(*password, std::nullopt);
                              else
                                  settle(password.error().failure, password.error());
                          });
            return;
        case core::KeyringRequest::Write:
            // The closure keeps the password that was sent, so settle reports what the keyring
            // took even if Settings_ changes before the answer.
            Keyring_.Write(Settings_.UserID, Settings_.Password, this,
                           [settle, password = Settings_.Password](const std::optional<KeyringError>& error) {
                               if (error)
                                   settle(error->failure, error);
                               else
                                   settle(password, std::nullopt);
                           });
            return;
    }
}

QString OrderWithoutKeyringText() {
    return QStringLiteral(
        "キーリングの応答を待たずに注文を開始したため、この注文はパスワードなしでログインします。");
}

std::string OrderWithoutKeyringLine() {
    return "the keyring has not answered yet: this order logs in without a password";
}

// Joins the cause, the outcome for action and, on a line of its own in parentheses, the keyring's
// words if there are any.
QString KeyringFailureText(KeyringAction action, const KeyringError& error) {
    QString text = QString::fromUtf8(CauseOf(error.failure).text) + QString::fromUtf8(OutcomeOf(action).text);
    if (!error.detail.isEmpty()) text += QStringLiteral("\n(") + error.detail + QLatin1Char(')');
    return text;
}

// For example, Read with Locked and no detail gives "password not read from the keyring: the
// keyring is locked; orders log in without a password". The detail joins the cause before the
// single arg call, so a %1 inside it is left as it is.
std::string KeyringFailureLine(KeyringAction action, const KeyringError& error) {
    std::string cause = CauseOf(error.failure).line;
    if (!error.detail.isEmpty()) cause += " (" + error.detail.toStdString() + ")";
    return QString::fromUtf8(OutcomeOf(action).line).arg(QString::fromStdString(cause)).toStdString();
}

}  // namespace kiboro
