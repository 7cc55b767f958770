#pragma once
// The signed-in browser profile of a settings file: a persistent profile whose cookies, site
// storage and cache live in the folder BrowserProfileFolder(settingsFile), which only its owner can
// enter, and whose cookies, the sign-in among them, outlive the program. Pages of today's
// marketplace (sign-in, the check, their order windows) share it; classic order windows keep their
// own off-the-record profile.
//
// The engine lets one process at a time use a profile folder: whoever uses it holds the settings
// file's instance lock.

#include <filesystem>

#include "core/Error.h"

class QWebEngineProfile;

namespace kiboro::browser {

// The profile of settingsFile, made at the first call in this process (its folder created, or
// made owner-only where it was not) and the same one afterwards; or why its folder cannot be used.
// Call once the QApplication exists; the profile lives until ReleaseSignedInProfiles.
core::Result<QWebEngineProfile*> SignedInProfile(const std::filesystem::path& settingsFile);

// Deletes every profile SignedInProfile made, which writes their cookies to disk: call before the
// QApplication ends, once no page uses them any more.
void ReleaseSignedInProfiles();

// Signs the profile out of every site: deletes its cookies and empties its cache.
void ClearSignedInProfile(QWebEngineProfile* profile);

}  // namespace kiboro::browser
