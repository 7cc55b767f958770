#include "net/UpdateCheck.h"

#include <algorithm>

namespace kiboro::net {

std::string GetFileVersion() {
    // A project version of fewer than four numbers is completed with zeros.
    std::string version = KIBORO_VERSION;
    for (auto dots = std::count(version.begin(), version.end(), '.'); dots < 3; ++dots) version += ".0";
    return version;
}

UpdateOutcome DecideUpdate(std::string_view ownVersion, std::string_view latestVersion) {
    if (latestVersion.empty()) return UpdateOutcome::NoInformation;
    return latestVersion == ownVersion ? UpdateOutcome::UpToDate : UpdateOutcome::Different;
}

UpdateCheckResult CheckForUpdate(std::string_view versionFileUrl, std::string_view ownVersion,
                                 const HttpGetOptions& options, std::stop_token stop) {
    try {
        HttpGetResult fetched = HttpGet(versionFileUrl, options, std::move(stop));
        if (fetched.error) return {UpdateOutcome::NoInformation, {}, std::move(fetched.error->reason)};
        std::string latest = fetched.body.substr(0, fetched.body.find('\0'));
        const UpdateOutcome outcome = DecideUpdate(ownVersion, latest);
        if (outcome == UpdateOutcome::NoInformation) return {outcome, {}, "The version file is empty."};
        return {outcome, std::move(latest), {}};
    } catch (const std::exception&) {
        return {UpdateOutcome::NoInformation, {}, "The update check ran out of memory."};
    }
}

std::string UpdateStatusText(const UpdateCheckResult& result) {
    switch (result.outcome) {
        case UpdateOutcome::NoInformation:
            return std::string(kNoInformationText);
        case UpdateOutcome::UpToDate:
            return std::string(kUpToDateText);
        case UpdateOutcome::Different:
            break;
    }
    // The fetched text goes in as bytes, never through a format string.
    return std::string(kLatestVersionTextBefore) + result.latestVersion +
           std::string(kLatestVersionTextAfter);
}

}  // namespace kiboro::net
