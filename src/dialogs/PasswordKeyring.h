#pragma once
// The member's password in the desktop's keyring instead of the settings file (PasswordInKeyring=1).
//
// The keyring is reached through qtkeychain: the Secret Service (GNOME Keyring and the like), or
// KWallet on KDE. An entry lives under the service "kiboro" and an account naming the settings
// file and the member ID, "<absolute settings path>#<member id>", so that neither two settings
// files nor two members share one.
//
// qtkeychain's jobs finish later, on the event loop. Each call here runs its job to the end in a
// local event loop that holds user input back, for at most kWaitLimit. While it waits, timers and
// other queued work of the program run as they would in a modal dialog's loop: call these only
// where that is harmless (each caller says why it is).

#include <QString>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/AppSettings.h"
#include "core/Error.h"

namespace kiboro {

enum class KeyringFailure {
    Unavailable,  // no keyring answered: no session bus, no keyring service on it, an error, no answer in
                  // time
    Locked,       // the keyring is locked and was not unlocked
    NotFound,     // the keyring holds no password for the account (reading only)
};

struct KeyringError {
    KeyringFailure failure;
    QString detail;  // the keyring's own words, if it gave any; never the password
};

class PasswordKeyring {
  public:
    // Long enough for a person to answer the keyring's unlock prompt, which a read may raise.
    static constexpr std::chrono::seconds kWaitLimit{30};

    explicit PasswordKeyring(const std::filesystem::path& settingsFile);

    // The entry's account for the member userId (CP932).
    QString AccountName(const std::string& userId) const;

    // The password (CP932) stored for userId.
    Result<std::string, KeyringError> Read(const std::string& userId) const;
    // Stores password for userId, replacing an entry there.
    std::optional<KeyringError> Write(const std::string& userId, const std::string& password) const;
    // Removes the entry of userId; an entry that is not there counts as removed.
    std::optional<KeyringError> Remove(const std::string& userId) const;

  private:
    QString settingsFile_;
};

// For the start of the desktop application and the headless runner, after LoadSettings and before
// any order can start. When settings.PasswordInKeyring is 1 and a member ID is set, settings.Password
// takes the keyring's password; when it cannot be read, settings.Password is left empty and the
// reason is returned.
std::optional<KeyringError> TakePasswordFromKeyring(const std::filesystem::path& settingsFile,
                                                    AppSettings& settings);

enum class KeyringAction {
    Read,    // at the start
    Store,   // the member dialog's OK with the keyring chosen
    Remove,  // the member dialog's OK with the keyring no longer chosen
};

// What the user is told when action failed: why, what happened to the password, and the keyring's
// own words.
QString KeyringFailureText(KeyringAction action, const KeyringError& error);

// One line for the headless runner's log (English, as its other lines).
std::string KeyringFailureLine(const KeyringError& error);

}  // namespace kiboro
