#include "core/PasswordAtStart.h"

namespace kiboro::core {

KeyringRequest PasswordRequestAtStart(AppSettings& settings) {
    if (!settings.Password.empty()) {
        if (settings.PasswordInKeyring == 0) return KeyringRequest::None;
        // Stores keep the file's password in the file until the keyring holds it.
        settings.PasswordInKeyring = 0;
        return settings.UserID.empty() ? KeyringRequest::None : KeyringRequest::Write;
    }
    if (settings.UserID.empty()) return KeyringRequest::None;
    const bool flagLost = !settings.PasswordInKeyringInFile;
    return settings.PasswordInKeyring != 0 || flagLost ? KeyringRequest::Read : KeyringRequest::None;
}

PasswordSettled SettlePasswordAtStart(AppSettings& settings, KeyringRequest request,
                                      const Result<std::string, KeyringFailure>& answer) {
    switch (request) {
        case KeyringRequest::None:
            return {};
        case KeyringRequest::Read: {
            // Read with PasswordInKeyring at 0: the file had lost the key.
            const bool flagLost = settings.PasswordInKeyring == 0;
            // Without an entry nothing says the keyring was ever chosen for a file without the key.
            if (!answer)
                return flagLost ? PasswordSettled{} : PasswordSettled{PasswordNotice::NotRead, false};
            settings.Password = *answer;
            if (!flagLost) return {};
            settings.PasswordInKeyring = 1;
            return {PasswordNotice::FlagRestored, true};
        }
        case KeyringRequest::Write:
            if (!answer) return {PasswordNotice::NotMoved, false};
            settings.PasswordInKeyring = 1;
            return {PasswordNotice::None, true};
    }
    return {};
}

}  // namespace kiboro::core
