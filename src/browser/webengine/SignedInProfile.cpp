#include "browser/webengine/SignedInProfile.h"

#include <QCryptographicHash>
#include <QString>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <map>
#include <system_error>

#include "core/Platform.h"
#include "core/SettingsFilePath.h"

namespace kiboro::browser {

namespace {

std::map<std::filesystem::path, QWebEngineProfile*>& Profiles() {
    static std::map<std::filesystem::path, QWebEngineProfile*> profiles;
    return profiles;
}

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

core::Result<QWebEngineProfile*> SignedInProfile(const std::filesystem::path& settingsFile) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(settingsFile, ec);
    if (ec) absolute = settingsFile;
    const auto known = Profiles().find(absolute);
    if (known != Profiles().end()) return known->second;

    const std::filesystem::path folder = core::BrowserProfileFolder(absolute);
    if (core::MaybeError error = core::platform::CreateFolderForOwner(folder)) return std::move(*error);
    // A folder made before, by hand or by an older copy, is closed to others as well.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec)
        return core::Error{"Cannot make \"" + folder.string() + "\" its owner's only: " + ec.message() + "."};

    // The storage name only tells profiles apart within the engine; the folder says where it lives.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(PathText(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    auto* profile = new QWebEngineProfile(QStringLiteral("kiboro-") + name);
    profile->setPersistentStoragePath(PathText(folder));
    profile->setCachePath(PathText(folder / "cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // Session cookies too: a sign-in the marketplace keeps in one would otherwise end with kiboro.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    Profiles().emplace(absolute, profile);
    return profile;
}

void ReleaseSignedInProfiles() {
    for (const auto& [path, profile] : Profiles()) delete profile;
    Profiles().clear();
}

void ClearSignedInProfile(QWebEngineProfile* profile) {
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
}

}  // namespace kiboro::browser
