#include "net/UpdateCheck.h"

#include <algorithm>

#include "text/Cp932.h"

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
            return Utf8ToCp932("情報を取得できませんでした。");
        case UpdateOutcome::UpToDate:
            return Utf8ToCp932("最新のバージョンです。");
        case UpdateOutcome::Different:
            break;
    }
    // The fetched text goes in as bytes, never through a format string.
    return Utf8ToCp932("最新のバージョンは") + result.latestVersion + Utf8ToCp932("です。");
}

std::string DownloadQuestionText() {
    return Utf8ToCp932("新しいバージョンがダウンロードできます。\r\nダウンロードページを開きますか？");
}

std::string DownloadQuestionCaption() { return Utf8ToCp932("確認"); }

}  // namespace kiboro::net
