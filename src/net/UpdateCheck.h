#pragma once
// The update check: the program's own version, the verdict on the maker's version file, and the
// sentences that tell the user. The comparison tells equal from different and nothing more: a version
// file with an older number, or the same number written differently, offers the download as well.

#include <stop_token>
#include <string>
#include <string_view>

#include "net/HttpGet.h"

namespace kiboro::net {

// The running program's version: four dot-separated numbers taken from the build, such as "0.9.0.1".
std::string GetFileVersion();

enum class UpdateOutcome {
    NoInformation,  // the version file could not be fetched, or its text is empty
    UpToDate,       // its text equals the program's own version byte for byte
    Different,      // any other text: the download page is offered
};

struct UpdateCheckResult {
    UpdateOutcome outcome = UpdateOutcome::NoInformation;
    std::string latestVersion;  // the version file's text, exactly as fetched
    std::string reason;         // why there is no information, when NoInformation
};

// The version file's text is its body up to the first zero byte.
UpdateOutcome DecideUpdate(std::string_view ownVersion, std::string_view latestVersion);

// Fetches the version file and decides; blocks for at most the fetch's deadline, and ends at once
// as NoInformation when a stop is requested through stop. Throws nothing: running out of memory is
// NoInformation too. Runs on any thread.
UpdateCheckResult CheckForUpdate(std::string_view versionFileUrl, std::string_view ownVersion,
                                 const HttpGetOptions& options = {}, std::stop_token stop = {});

// The sentence shown for a result (CP932): latestVersion stands, as fetched, in the third.
std::string UpdateStatusText(const UpdateCheckResult& result);

// The question asked when a different version is offered, and its caption (CP932).
std::string DownloadQuestionText();
std::string DownloadQuestionCaption();

}  // namespace kiboro::net
