#pragma once
// The member's password in the desktop's keyring instead of the settings file (PasswordInKeyring=1).
//
// The keyring is reached through qtkeychain: the Secret Service (GNOME Keyring and the like), or
// KWallet on KDE. An entry lives under the service "kiboro" and an account naming the settings
// file and the member ID, "<absolute settings path>#<member id>", so that neither two settings
// files nor two members share one.
//
// Nothing here waits: each call hands its outcome on later, on the event loop, within kWaitLimit.
// A keyring is only asked once the session bus has answered (DesktopBus), so a bus or a keyring
// that hangs costs its callers that wait and nothing else.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/AppSettings.h"
#include "core/Error.h"
#include "core/PasswordAtStart.h"
#include "dialogs/DesktopBus.h"

namespace kiboro {

struct KeyringError {
    core::KeyringFailure failure;
    QString detail;  // the keyring's own words, if it gave any; never the password
};

class PasswordKeyring {
  public:
    // Long enough for a person to answer the keyring's unlock prompt, which a call may raise.
    static constexpr std::chrono::seconds kWaitLimit{30};

    using ReadDone = std::function<void(const core::Result<std::string, KeyringError>&)>;
    using Done = std::function<void(const std::optional<KeyringError>&)>;

    PasswordKeyring(const std::filesystem::path& settingsFile, DesktopBus sessionBus);

    // The entry's account for the member userId (CP932).
    QString AccountName(const std::string& userId) const;

    // Each hands its outcome to done later on context's thread (never from inside the call, never
    // once context has gone), after at most kWaitLimit.
    //
    // The password (CP932) stored for userId.
    void Read(const std::string& userId, QObject* context, const ReadDone& done) const;
    // Stores password for userId, replacing an entry there.
    void Write(const std::string& userId, const std::string& password, QObject* context,
               const Done& done) const;
    // Removes the entry of userId; an entry that is not there counts as removed.
    void Remove(const std::string& userId, QObject* context, const Done& done) const;

  private:
    QString SettingsFile_;
    DesktopBus Bus_;
};

// The start of the desktop application and the headless runner, after LoadSettings: settles the
// password as core/PasswordAtStart.h says, the file's part at once and the keyring's once it has
// answered. Orders and stores run meanwhile with what the file gave.
class KeyringPasswordAtStart final : public QObject {
    Q_OBJECT

  public:
    struct Settled {
        bool storeNow = false;  // the file no longer says where the password is: store it now
        QString text;           // what the desktop application tells; empty: nothing
        std::string line;       // the same for the headless log; empty: nothing
    };

    KeyringPasswordAtStart(PasswordKeyring keyring, core::AppSettings& settings, QObject* parent = nullptr);

    // Asks the keyring what the file leaves open; settled is called once it has answered, also when
    // it asks nothing.
    void Start(const std::function<void(const Settled&)>& settled);
    // Whether the password is still to come from the keyring: an order that starts now logs in
    // without the one the keyring may hold.
    bool PasswordAwaited() const { return Awaited_; }
    // The member's own choice (the member dialog's OK) has replaced what the start would settle:
    // an answer still to come changes nothing.
    void Drop() {
        Awaited_ = false;
        Dropped_ = true;
    }

  private:
    PasswordKeyring Keyring_;
    core::AppSettings& Settings_;
    bool Awaited_ = false;
    bool Dropped_ = false;
};

// For an order that starts while KeyringPasswordAtStart waits.
QString OrderWithoutKeyringText();
std::string OrderWithoutKeyringLine();

enum class KeyringAction {
    Read,    // at the start, PasswordInKeyring=1
    MoveIn,  // at the start, the file's password into the keyring
    Store,   // the member dialog's OK with the keyring chosen
    Remove,  // the member dialog's OK with the keyring no longer chosen, before the file is stored
    Clear,   // the same once the file holds the password
};

// What the user is told when action failed: why, what happened to the password, and the keyring's
// own words.
QString KeyringFailureText(KeyringAction action, const KeyringError& error);

// One line for the headless log (English, as its other lines), for the start's actions.
std::string KeyringFailureLine(KeyringAction action, const KeyringError& error);

}  // namespace kiboro
