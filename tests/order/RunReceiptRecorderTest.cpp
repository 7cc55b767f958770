#include "order/RunReceiptRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/Receipt.h"
#include "text/Utf8.h"

namespace kiboro::order {
namespace {

class StillClock final : public PreciseClock {
  public:
    std::int64_t NowMicroseconds() const override { return now; }
    std::int64_t now = 0;
};

// A run whose pages keep coming back under ever longer addresses (a page's script can make its
// address as long as it likes) still leaves a receipt that reads back.
TEST(RunReceiptRecorder, AnEndlessRunStillLeavesAReceiptThatReadsBack) {
    OrderHandOver handOver;
    handOver.Order.ID = "shop:1";
    handOver.Order.URL = "https://item.localhost/shop/1/";
    handOver.Order.OrderTime = 1798761600;
    StillClock clock;
    clock.now = handOver.Order.OrderTime * 1'000'000;
    RunReceiptRecorder recorder(handOver, clock);

    // Query texts of "あ" (two bytes in CP932, three in UTF-8): the cut falls inside a character
    // unless it takes care, after either of the two prefixes.
    std::string query;
    for (int i = 0; i < 2000; ++i) query += "\x82\xa0";
    const std::string shortAddress = "https://basket.localhost/";
    const std::size_t loads = 5 * kReceiptPagesKept;
    for (std::size_t i = 0; i < loads; ++i) {
        clock.now += 1000;
        recorder.PageLoaded(OrderPage::Basket, shortAddress + (i % 2 == 0 ? "?" : "?x") + query);
    }
    clock.now += 1000;
    recorder.PageLoaded(OrderPage::Login, shortAddress);
    const Receipt receipt = recorder.Finish(OrderOutcome::NotCommitted, "time limit", 3);

    ASSERT_EQ(receipt.pages.size(), kReceiptPagesKept);
    EXPECT_EQ(receipt.pages.front().url.substr(0, shortAddress.size()), shortAddress);
    EXPECT_EQ(receipt.pages.back().state, static_cast<int>(OrderPage::Login));
    EXPECT_EQ(receipt.pages.back().url, shortAddress);
    EXPECT_DOUBLE_EQ(receipt.pages.back().ms, static_cast<double>(loads + 1));
    for (std::size_t i = 0; i + 1 < receipt.pages.size(); ++i) {
        const ReceiptPage& page = receipt.pages[i];
        EXPECT_LE(page.url.size(), kReceiptPageUrlBytes);
        EXPECT_GT(page.url.size(), kReceiptPageUrlBytes - 4);
        EXPECT_TRUE(IsValidUtf8(page.url)) << "cut inside a character";
    }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kiboro-recorder-" + std::to_string(std::random_device()()));
    const Result<std::filesystem::path> saved = SaveReceipt(folder, receipt, std::nullopt);
    ASSERT_TRUE(saved) << saved.error().reason;
    EXPECT_LT(std::filesystem::file_size(*saved), kReceiptMaxBytes);
    const Result<Receipt> read = ReadReceipt(*saved);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(ReceiptJson(*read), ReceiptJson(receipt));
}

// A login form sent by GET puts the password into the next page's address; a page may copy it into
// its markup, where the document's serialisation escapes it.
TEST(RunReceiptRecorder, ThePasswordGoesNeitherIntoTheAddressesNorIntoTheSavedPage) {
    OrderHandOver handOver;
    handOver.Order.ID = "shop:1";
    handOver.Password = "p&<w>\"\x95\x5C";  // p&<w>"表 in CP932
    StillClock clock;
    RunReceiptRecorder recorder(handOver, clock);
    recorder.PageLoaded(OrderPage::Login,
                        "https://login.localhost/login?u=me&p=p%26%3Cw%3E%22%E8%A1%A8&next=1");
    EXPECT_EQ(recorder.Finish(OrderOutcome::NotCommitted, "time limit", 0).pages.at(0).url,
              "https://login.localhost/login?u=me&p=********&next=1");
    EXPECT_EQ(
        recorder.PageToSave("<p data-p=\"p&amp;<w>&quot;\xE8\xA1\xA8\">p&amp;&lt;w&gt;\"\xE8\xA1\xA8</p>"),
        "<p data-p=\"********\">********</p>");
}

}  // namespace
}  // namespace kiboro::order
