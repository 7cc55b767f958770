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
    UpToDate,   // the version file's text equals the program's own version byte for byte
    Different,  // any other text: the download page is offered
};

struct UpdateVerdict {
    UpdateOutcome outcome = UpdateOutcome::Different;
    std::string latestVersion;  // the version file's text, exactly as fetched
};

// The verdict on a version file's text (its body up to the first zero byte); an empty text gives
// no information.
core::Result<UpdateVerdict> DecideUpdate(std::string_view ownVersion, std::string latestVersion);

// Fetches the version file and decides, or says why there is no information; blocks for at most the
// fetch's deadline, and ends at once when a stop is requested through stop. Throws nothing: running
// out of memory is a reason too. Runs on any thread.
core::Result<UpdateVerdict> CheckForUpdate(std::string_view versionFileUrl, std::string_view ownVersion,
                                           const HttpGetOptions& options = {}, std::stop_token stop = {});

// The sentences of the check, as CP932 bytes.
// 情報を取得できませんでした。
inline constexpr std::string_view kNoInformationText =
    "\x8f\xee\x95\xf1\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    "\x81\x42";
// 最新のバージョンです。
inline constexpr std::string_view kUpToDateText =
    "\x8d\xc5\x90\x56\x82\xcc\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xc5\x82\xb7\x81\x42";
// The version file's text stands between these two.
inline constexpr std::string_view kLatestVersionTextBefore =
    "\x8d\xc5\x90\x56\x82\xcc\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xcd";  // 最新のバージョンは
inline constexpr std::string_view kLatestVersionTextAfter = "\x82\xc5\x82\xb7\x81\x42";  // です。
// 新しいバージョンがダウンロードできます。\r\nダウンロードページを開きますか？
inline constexpr std::string_view kDownloadQuestion =
    "\x90\x56\x82\xb5\x82\xa2\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xaa\x83\x5f\x83\x45\x83\x93\x83\x8d"
    "\x81\x5b\x83\x68\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42\x0d\x0a\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b"
    "\x83\x68\x83\x79\x81\x5b\x83\x57\x82\xf0\x8a\x4a\x82\xab\x82\xdc\x82\xb7\x82\xa9\x81\x48";
inline constexpr std::string_view kDownloadQuestionCaption = "\x8a\x6d\x94\x46";  // 確認

// The sentence shown for a check (CP932): "no information" for a failure, and the latest version,
// as fetched, in the sentence of a different one.
std::string UpdateStatusText(const core::Result<UpdateVerdict>& check);

}  // namespace kiboro::net
