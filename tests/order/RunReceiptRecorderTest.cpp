#include "order/RunReceiptRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
// address as long as it likes), and that keeps starting over for ever longer reasons, still leaves a
// receipt that reads back: classic pages and app steps alike.
TEST(RunReceiptRecorder, AnEndlessRunStillLeavesAReceiptThatReadsBack) {
    core::OrderHandOver handOver;
    handOver.Order.ID = "shop:1";
    handOver.Order.URL = "https://item.localhost/shop/1/";
    handOver.Order.OrderTime = 1798761600;
    StillClock clock;
    clock.now = handOver.Order.OrderTime * 1'000'000;
    RunReceiptRecorder recorder(handOver, clock);

    // Query texts of "あ" (two bytes in CP932, three in UTF-8): the cut falls inside a character
    // unless it takes care, after either of the two prefixes.
    std::string query;
    std::string utf8Query;  // the same in UTF-8, as the marketplace's words come
    for (int i = 0; i < 2000; ++i) {
        query += "\x82\xa0";
        utf8Query += "\xE3\x81\x82";
    }
    const std::string shortAddress = "https://basket.localhost/";
    const std::size_t loads = 5 * core::kReceiptPagesKept;
    for (std::size_t i = 0; i < loads; ++i) {
        clock.now += 1000;
        const std::string address = shortAddress + (i % 2 == 0 ? "?" : "?x") + query;
        recorder.PageLoaded(OrderPage::Basket, address);
        recorder.StepReached(core::kReceiptStepBasket, address);
        recorder.Retried((i % 2 == 0 ? "" : "x") + utf8Query);
    }
    clock.now += 1000;
    recorder.PageLoaded(OrderPage::Login, shortAddress);
    recorder.StepReached(core::kReceiptStepConfirmation, shortAddress);
    recorder.Retried("sold out");
    recorder.SetOrderNumber(utf8Query);
    const core::Receipt receipt = recorder.Finish(core::OrderOutcome::NotCommitted, "time limit", 3);

    ASSERT_EQ(receipt.pages.size(), core::kReceiptPagesKept);
    ASSERT_EQ(receipt.steps.size(), core::kReceiptPagesKept);
    ASSERT_EQ(receipt.retryReasons.size(), core::kReceiptPagesKept);
    EXPECT_EQ(receipt.pages.front().url.substr(0, shortAddress.size()), shortAddress);
    EXPECT_EQ(receipt.steps.front().url.substr(0, shortAddress.size()), shortAddress);
    EXPECT_EQ(receipt.pages.back().state, static_cast<int>(OrderPage::Login));
    EXPECT_EQ(receipt.pages.back().url, shortAddress);
    EXPECT_DOUBLE_EQ(receipt.pages.back().ms, static_cast<double>(loads + 1));
    EXPECT_EQ(receipt.steps.back().step, core::kReceiptStepConfirmation);
    EXPECT_EQ(receipt.steps.back().url, shortAddress);
    EXPECT_DOUBLE_EQ(receipt.steps.back().ms, static_cast<double>(loads + 1));
    EXPECT_EQ(receipt.retryReasons.back().reason, "sold out");
    EXPECT_DOUBLE_EQ(receipt.retryReasons.back().ms, static_cast<double>(loads + 1));
    std::vector<std::string> cutTexts = {*receipt.orderNumber};
    for (std::size_t i = 0; i + 1 < core::kReceiptPagesKept; ++i) {
        cutTexts.push_back(receipt.pages[i].url);
        cutTexts.push_back(receipt.steps[i].url);
        cutTexts.push_back(receipt.retryReasons[i].reason);
    }
    for (const std::string& text : cutTexts) {
        EXPECT_LE(text.size(), core::kReceiptPageUrlBytes);
        EXPECT_GT(text.size(), core::kReceiptPageUrlBytes - 4);
        EXPECT_TRUE(IsValidUtf8(text)) << "cut inside a character";
    }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kiboro-recorder-" + std::to_string(std::random_device()()));
    const core::Result<std::filesystem::path> saved = core::SaveReceipt(folder, receipt, std::nullopt);
    ASSERT_TRUE(saved) << saved.error().reason;
    EXPECT_LT(std::filesystem::file_size(*saved), core::kReceiptMaxBytes);
    const core::Result<core::Receipt> read = core::ReadReceipt(*saved);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(core::ReceiptJson(*read), core::ReceiptJson(receipt));
}

// An app run as the flow tells it: the times by the wait's clock around the second, the addresses
// from CP932 and the marketplace's words in UTF-8, the password hidden in both, and the run's end as
// its receipt's result.
TEST(RunReceiptRecorder, AnAppRunsStepsPressesAndEnd) {
    core::OrderHandOver handOver;
    handOver.Order.ID = "shop:1";
    handOver.Order.OrderTime = 1798761600;
    handOver.Settings.Password = "pw";
    StillClock clock;
    const auto at = [&](std::int64_t microsecondsAfterTheSecond) {
        clock.now = handOver.Order.OrderTime * 1'000'000 + microsecondsAfterTheSecond;
    };
    RunReceiptRecorder recorder(handOver, clock);
    recorder.SetDesign(core::ReceiptDesign::App);
    at(-1'500'500);
    recorder.StepReached(core::kReceiptStepItemPage, "https://item.localhost/shop/1/?q=\x8f\xa4");  // 商
    at(-100'000);
    recorder.StepReached(core::kReceiptStepBuyBoxReady, "https://item.localhost/shop/1/");
    at(250);
    recorder.Added();
    at(30'125);
    recorder.Retried("\xE6\xB7\xB7\xE9\x9B\x91 pw");  // 混雑, and the password as a page may echo it
    at(61'000);
    recorder.Added();  // the retry's press: the first is the one the second is measured by
    at(180'000);
    recorder.StepReached(core::kReceiptStepBasket, "https://cart.localhost/#/cart?p=pw");
    at(420'750);
    recorder.FinalPressed();
    recorder.PersonTookOver();
    recorder.SetOrderNumber("\xE7\x95\xAA\xE5\x8F\xB7 123");  // 番号 123

    const core::Receipt receipt = recorder.Finish(core::OrderOutcome::Unconfirmed, "no completion", 1);
    EXPECT_EQ(receipt.result, core::ReceiptResult::Unconfirmed);
    EXPECT_EQ(receipt.reason, "no completion");
    EXPECT_EQ(receipt.retries, 1);
    EXPECT_EQ(receipt.design, core::ReceiptDesign::App);
    ASSERT_EQ(receipt.steps.size(), 3u);
    const struct {
        std::string_view step;
        const char* url;
        double ms;
    } steps[] = {
        {core::kReceiptStepItemPage, "https://item.localhost/shop/1/?q=\xE5\x95\x86", -1500.5},
        {core::kReceiptStepBuyBoxReady, "https://item.localhost/shop/1/", -100},
        {core::kReceiptStepBasket, "https://cart.localhost/#/cart?p=********", 180},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].step);
        EXPECT_EQ(receipt.steps[i].step, steps[i].step);
        EXPECT_EQ(receipt.steps[i].url, steps[i].url);
        EXPECT_DOUBLE_EQ(receipt.steps[i].ms, steps[i].ms);
    }
    EXPECT_EQ(receipt.addedMs, 0.25);
    EXPECT_EQ(receipt.finalPressedMs, 420.75);
    ASSERT_EQ(receipt.retryReasons.size(), 1u);
    EXPECT_DOUBLE_EQ(receipt.retryReasons[0].ms, 30.125);
    EXPECT_EQ(receipt.retryReasons[0].reason, "\xE6\xB7\xB7\xE9\x9B\x91 ********");
    EXPECT_TRUE(receipt.personTookOver);
    EXPECT_EQ(receipt.orderNumber, "\xE7\x95\xAA\xE5\x8F\xB7 123");
    EXPECT_TRUE(receipt.pages.empty());
}

TEST(RunReceiptRecorder, TheOutcomeIsTheResultAndOnlyASuccessDropsTheReason) {
    const struct {
        const char* name;
        core::OrderOutcome outcome;
        core::ReceiptResult result;
        const char* reason;
    } cases[] = {
        {"committed", core::OrderOutcome::Committed, core::ReceiptResult::Success, ""},
        {"not committed", core::OrderOutcome::NotCommitted, core::ReceiptResult::Failure, "closed"},
        {"final press unconfirmed", core::OrderOutcome::Unconfirmed, core::ReceiptResult::Unconfirmed,
         "closed"},
    };
    core::OrderHandOver handOver;
    StillClock clock;
    const RunReceiptRecorder recorder(handOver, clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Receipt receipt = recorder.Finish(c.outcome, "closed", 0);
        EXPECT_EQ(receipt.result, c.result);
        EXPECT_EQ(receipt.reason, c.reason);
        EXPECT_EQ(receipt.design, core::ReceiptDesign::Classic);
    }
}

// A login form sent by GET puts the password into the next page's address; a page may copy it into
// its markup, where the document's serialisation escapes it.
TEST(RunReceiptRecorder, ThePasswordGoesNeitherIntoTheAddressesNorIntoTheSavedPage) {
    core::OrderHandOver handOver;
    handOver.Order.ID = "shop:1";
    handOver.Settings.Password = "p&<w>\"\x95\x5C";  // p&<w>"表 in CP932
    StillClock clock;
    RunReceiptRecorder recorder(handOver, clock);
    recorder.PageLoaded(OrderPage::Login,
                        "https://login.localhost/login?u=me&p=p%26%3Cw%3E%22%E8%A1%A8&next=1");
    EXPECT_EQ(recorder.Finish(core::OrderOutcome::NotCommitted, "time limit", 0).pages.at(0).url,
              "https://login.localhost/login?u=me&p=********&next=1");
    EXPECT_EQ(
        recorder.PageToSave("<p data-p=\"p&amp;<w>&quot;\xE8\xA1\xA8\">p&amp;&lt;w&gt;\"\xE8\xA1\xA8</p>"),
        "<p data-p=\"********\">********</p>");
}

}  // namespace
}  // namespace kiboro::order
