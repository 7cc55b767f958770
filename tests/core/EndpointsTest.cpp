#include <gtest/gtest.h>

#include "TestFiles.h"
#include "core/Endpoints.h"

namespace kiboro {
namespace {

using testing_files::TempDir;
using testing_files::WriteBytes;

TEST(Endpoints, DefaultsAreTheMarketplaceHostsAndTheProjectsOwnAddresses) {
    const Endpoints e = DefaultEndpoints();
    EXPECT_EQ(e.ItemHost, "item.rakuten.co.jp");
    EXPECT_EQ(e.LoginHost, "https://grp01.id.rakuten.co.jp");
    EXPECT_EQ(e.OrderStepHost, "basket.step.rakuten.co.jp");
    EXPECT_EQ(e.AskStepHost, "ask.step.rakuten.co.jp");
    EXPECT_EQ(e.MarketDomain, ".rakuten.co.jp");
    EXPECT_EQ(e.AffiliateRedirectUrl, "");
    // No step host may be found inside another one by substring.
    const std::string steps[] = {e.OrderStepHost, e.BooksStepHost, e.AskStepHost, e.ReserveStepHost};
    for (const auto& a : steps) {
        for (const auto& b : steps) {
            if (&a != &b) {
                EXPECT_EQ(b.find(a), std::string::npos) << a << " in " << b;
            }
        }
    }
    EXPECT_TRUE(e.VersionFileUrl.ends_with("/kiboro/version.txt"));
    for (const auto* url : {&e.HomePageUrl, &e.VersionFileUrl, &e.DownloadPageUrl}) {
        EXPECT_NE(url->find("kiboro.example"), std::string::npos) << *url;
    }
}

TEST(Endpoints, FileReplacesOnlyTheKeysItHolds) {
    TempDir dir;
    WriteBytes(dir / "endpoints.ini",
               "[Other]\nItemHost=wrong\n[Endpoints]\nitemhost = item.localhost:8123\n"
               "AffiliateRedirectUrl=http://aff.localhost:8123/r?url=\nUnknown=x\n");
    Endpoints e = DefaultEndpoints();
    ASSERT_FALSE(LoadEndpoints(dir / "endpoints.ini", e));
    EXPECT_EQ(e.ItemHost, "item.localhost:8123");
    EXPECT_EQ(e.AffiliateRedirectUrl, "http://aff.localhost:8123/r?url=");
    EXPECT_EQ(e.BooksHost, DefaultEndpoints().BooksHost);
}

TEST(Endpoints, MissingOrUnreadableFileIsAnErrorAndChangesNothing) {
    TempDir dir;
    Endpoints e = DefaultEndpoints();
    const auto missing = LoadEndpoints(dir / "none.ini", e);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->reason.find("none.ini"), std::string::npos);
    EXPECT_TRUE(LoadEndpoints(dir.Path(), e));
    EXPECT_EQ(e.ItemHost, DefaultEndpoints().ItemHost);
}

}  // namespace
}  // namespace kiboro
