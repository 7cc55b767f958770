#pragma once
// Where the member's password comes from at the start, when PasswordInKeyring=1 may keep it in the
// keyring. The settings file is shared with the original platform, which knows only the key
// Password: it may write a password there while PasswordInKeyring=1 stands, and a file it rewrites
// whole has lost PasswordInKeyring. So:
//
// - a Password in the file is the newest password: it wins over any keyring entry, and where
//   PasswordInKeyring=1 stands the keyring is to take it (the file keeps it until it has);
// - an empty Password with PasswordInKeyring=1 is the keyring's entry;
// - an empty Password without the key at all is the keyring's entry where there is one, and the
//   key is written again;
// - PasswordInKeyring=0 leaves the keyring alone.
//
// The keyring answers later, or not at all: the start settles in two steps, and orders and stores
// in between use what the first step leaves in the settings.

#include <string>

#include "core/AppSettings.h"
#include "core/Error.h"

namespace kiboro::core {

enum class KeyringFailure {
    Unavailable,  // no keyring answered: no session bus, no keyring service on it, an error, no answer in
                  // time
    Locked,       // the keyring is locked and was not unlocked
    NotFound,     // the keyring holds no password for the account (reading only)
};

// What the start asks of the keyring for the member settings.UserID.
enum class KeyringRequest {
    None,   // the file decides alone
    Read,   // the keyring's entry is the password
    Write,  // the keyring is to take the file's password, replacing its entry
};

// The first step, on settings as LoadSettings filled them: leaves in settings the password orders
// log in with and what stores write until the keyring has answered, and returns what to ask it.
KeyringRequest PasswordRequestAtStart(AppSettings& settings);

// What the start tells the user once the keyring has answered.
enum class PasswordNotice {
    None,
    NotRead,       // PasswordInKeyring=1, and the keyring gave no password: orders log in without one
    NotMoved,      // the keyring did not take the file's password, which stays in the file
    FlagRestored,  // the file had lost PasswordInKeyring; the keyring's entry is the password again
};

struct PasswordSettled {
    PasswordNotice notice = PasswordNotice::None;
    // The file no longer says where the password is: store the settings now.
    bool storeNow = false;
};

// The second step: answer is what the keyring said to request (the password read, or for Write the
// password taken), or why it could not. Settles settings for good.
PasswordSettled SettlePasswordAtStart(AppSettings& settings, KeyringRequest request,
                                      const Result<std::string, KeyringFailure>& answer);

}  // namespace kiboro::core
