/*
 * Builds the program's four-number version, fetches the published version text and turns the
 * comparison into a sentence for the user. CheckForUpdate hands the fetched body to DecideUpdate,
 * and UpdateStatusText words the verdict or the failure. No state is kept between calls.
 */
#include "net/UpdateCheck.h"

#include <algorithm>

namespace kiboro::net {

std::string GetFileVersion() {
    // A project version of fewer than four numbers is completed with zeros.
    std::string version = KIBORO_VERSION;
    for (auto dots = std::count(version.begin(), version.end(), '.'); dots < 3; ++dots) version += ".0";
    return version;
}

core::Result<UpdateVerdict> DecideUpdate(std::string_view ownVersion, std::string latestVersion) {
    if (latestVersion.empty()) return core::Error{"The version file is empty."};
    const UpdateOutcome outcome =
        latestVersion == ownVersion ? UpdateOutcome::UpToDate : UpdateOutcome::Different;
    return UpdateVerdict{outcome, std::move(latestVersion)};
}

core::Result<UpdateVerdict> CheckForUpdate(std::string_view versionFileUrl, std::string_view ownVersion,
                                           const HttpGetOptions& options, std::stop_token stop) {
    try {
        const core::Result<std::string> body = HttpGet(versionFileUrl, options, std::move(stop));
        if (!body) return body.error();
        // Without a zero byte find gives npos and substr keeps the whole body; a body starting
        // with one becomes empty, which DecideUpdate reports as an error.
        return DecideUpdate(ownVersion, body->substr(0, body->find('\0')));
    } catch (const std::exception&) {
        return core::Error{"The update check ran out of memory."};
    }
}

std::string UpdateStatusText(const core::Result<UpdateVerdict>& check) {
    if (!check) return std::string(kNoInformationText);
    if (check->outcome == UpdateOutcome::UpToDate) return std::string(kUpToDateText);
    // The fetched text goes in as bytes, never through a format string.
    return std::string(kLatestVersionTextBefore) + check->latestVersion +
           std::string(kLatestVersionTextAfter);
}

}  // namespace kiboro::net
