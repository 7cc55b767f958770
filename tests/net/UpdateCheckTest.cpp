/*
 * Checks how the program decides from a version file on a web server whether another version is on
 * offer, and what it then tells the user. Each case starts a loopback HTTP server, lets
 * CheckForUpdate fetch a URL from it and compare the text with a fixed version of its own, and
 * passes the result on to UpdateStatusText. A failed fetch or an empty text must end as an error
 * with a reason, which is shown as the "no information" text. The message texts, held in CP932,
 * and the form of the build's version number are checked separately.
 */
#include "net/UpdateCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "NetTestSupport.h"
#include "support/Cp932TextCase.h"
#include "text/Cp932.h"

namespace kiboro::net {
namespace {

constexpr HttpGetOptions kShortWait{std::chrono::milliseconds(300), 10};
// Fixed here and passed in, so the cases do not change with the version being built.
constexpr const char* kOwnVersion = "0.9.0.1";

using testing_support::Cp932TextCase;

class UpdateTextsTest : public ::testing::TestWithParam<Cp932TextCase> {};

// The constants are CP932 bytes that cannot be read in the source, so they are decoded and
// compared with the same text in UTF-8.
TEST_P(UpdateTextsTest, SayWhatTheirCommentsSay) {
    EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UpdateTextsTest,
    ::testing::Values(Cp932TextCase{"NoInformation", kNoInformationText, "情報を取得できませんでした。"},
                      Cp932TextCase{"UpToDate", kUpToDateText, "最新のバージョンです。"},
                      Cp932TextCase{"LatestVersionBefore", kLatestVersionTextBefore, "最新のバージョンは"},
                      Cp932TextCase{"LatestVersionAfter", kLatestVersionTextAfter, "です。"},
                      Cp932TextCase{
                          "DownloadQuestion", kDownloadQuestion,
                          "新しいバージョンがダウンロードできます。\r\nダウンロードページを開きますか？"},
                      Cp932TextCase{"DownloadQuestionCaption", kDownloadQuestionCaption, "確認"}),
    testing_support::Cp932TextCaseName);

TEST(GetFileVersionTest, IsFourNumbersFromTheBuild) {
    const std::string version = GetFileVersion();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
    // rfind with position 0 can match only at the start, so this asks whether the version begins
    // with KIBORO_VERSION.
    EXPECT_EQ(version.rfind(KIBORO_VERSION, 0), 0u) << version;
}

struct VersionFileCase {
    const char* name;
    std::string body;  // served at /kiboro/version.txt
    const char* target;
    std::optional<UpdateOutcome> outcome;  // none: no information
    // Compared only when an outcome is expected.
    std::string latest;
};

// GoogleTest finds this by the type's namespace and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const VersionFileCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckTest : public ::testing::TestWithParam<VersionFileCase> {};

TEST_P(UpdateCheckTest, DecidesFromTheVersionFile) {
    const VersionFileCase& c = GetParam();
    testing::LoopbackServer server;
    // Both routes are registered before Start(), so no request can arrive ahead of its handler.
    // Any other path is left without one, which is what the case of the missing file relies on.
    server.server().Get("/kiboro/version.txt", [&c](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.body, "text/plain");
    });
    server.server().Get("/old/version.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/kiboro/version.txt", 301);
    });
    server.Start();

    const core::Result<UpdateVerdict> result = CheckForUpdate(server.Url(c.target), kOwnVersion, kShortWait);

    if (!c.outcome) {
        ASSERT_FALSE(result) << "decided " << result->latestVersion;
        EXPECT_FALSE(result.error().reason.empty());
        // The error's reason is for the caller; the user sees the same text whatever went wrong.
        EXPECT_EQ(UpdateStatusText(result), kNoInformationText);
        return;
    }
    ASSERT_TRUE(result) << result.error().reason;
    EXPECT_EQ(result->outcome, *c.outcome);
    EXPECT_EQ(result->latestVersion, c.latest);
    if (*c.outcome == UpdateOutcome::UpToDate) {
        EXPECT_EQ(UpdateStatusText(result), kUpToDateText);
    } else {
        EXPECT_EQ(UpdateStatusText(result),
                  std::string(kLatestVersionTextBefore) + c.latest + std::string(kLatestVersionTextAfter));
    }
}

INSTANTIATE_TEST_SUITE_P(
    VersionFiles, UpdateCheckTest,
    ::testing::Values(VersionFileCase{"SameVersion", "0.9.0.1", "/kiboro/version.txt",
                                      UpdateOutcome::UpToDate, "0.9.0.1"},
                      VersionFileCase{"NewerVersion", "0.9.1.0", "/kiboro/version.txt",
                                      UpdateOutcome::Different, "0.9.1.0"},
                      VersionFileCase{"OlderVersionAlsoOffered", "0.8.0.0", "/kiboro/version.txt",
                                      UpdateOutcome::Different, "0.8.0.0"},
                      VersionFileCase{"LineBreakMakesItDifferent", "0.9.0.1\r\n", "/kiboro/version.txt",
                                      UpdateOutcome::Different, "0.9.0.1\r\n"},
                      VersionFileCase{"CaseCounts", "0.9.0.1a", "/kiboro/version.txt",
                                      UpdateOutcome::Different, "0.9.0.1a"},
                      VersionFileCase{"TextEndsAtZeroByte", std::string("0.9.0.1\0junk", 12),
                                      "/kiboro/version.txt", UpdateOutcome::UpToDate, "0.9.0.1"},
                      VersionFileCase{"ZeroByteFirstIsEmpty",
                                      std::string("\0"
                                                  "0.9.0.1",
                                                  8),
                                      "/kiboro/version.txt", std::nullopt, ""},
                      VersionFileCase{"EmptyBody", "", "/kiboro/version.txt", std::nullopt, ""},
                      VersionFileCase{"MissingFile", "0.9.0.1", "/nowhere/version.txt", std::nullopt, ""},
                      VersionFileCase{"ReadThroughRedirect", "0.9.0.1", "/old/version.txt",
                                      UpdateOutcome::UpToDate, "0.9.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheckUnreachableTest, GivesNoInformation) {
    // Nothing listens on this port, so the fetch fails before there is any HTTP answer, unlike the
    // missing file above.
    const core::Result<UpdateVerdict> result = CheckForUpdate(
        "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/kiboro/version.txt",
        kOwnVersion, kShortWait);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().reason.empty());
}

}  // namespace
}  // namespace kiboro::net
