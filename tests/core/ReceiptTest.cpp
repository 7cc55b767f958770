/*
 * Checks how a run's receipt is turned into JSON, read back, and kept as files in a folder. Three
 * fixture builders supply the receipts. Their JSON is compared as exact text, parsed again, or
 * damaged one field at a time to see which error comes back. The file tests pass SaveReceipt a
 * fixed clock time, so every file name can be worked out beforehand, and then look at the folder
 * through the listing and reading functions as well as directly. The fixtures are shared by
 * exact-text expectations and by text replacements, so changing one of their values affects tests
 * far from it.
 */
#include "core/Receipt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace kiboro::core {
namespace {

using namespace std::chrono;
using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

// A classic run: design is left at its default and none of the app fields are set. The refusal
// cases further down search this receipt's JSON for literal pieces such as "1798761600", so a
// value changed here has to be changed there too.
Receipt FullReceipt() {
    Receipt r;
    r.id = "shop-a:10000001";
    r.url = "https://item.localhost/shop-a/10000001/";
    r.orderTime = 1798761600;
    // The offset has more digits than the JSON keeps: 0.0123456789 is written as 0.012346. A
    // receipt read back therefore differs slightly from this one, though its JSON does not.
    r.clock = ReceiptClock{"https://item.localhost/", 0.0123456789, 0.034};
    r.corrected = true;
    r.waitReturnedMs = 0.0104;
    r.submittedMs = 0.4;
    r.pages = {{1, "https://item.localhost/shop-a/10000001/", -29500.25},
               {2, "https://basket.localhost/商品", 120.5}};
    r.retries = 1;
    r.result = ReceiptResult::Success;
    r.savedPage = "/home/me/.config/kiboro/receipts/receipt-20270101T000003.000000Z-000.html";
    return r;
}

// A run over app pages whose final press saw no completion, after one start-over.
Receipt AppUnconfirmed() {
    // The counterpart of FullReceipt, with every app field filled and submittedMs and savedPage
    // left unset. Its times have at most three decimals, so they survive the JSON unrounded and
    // can be compared exactly after reading back.
    Receipt r;
    r.id = "shop-c:20000002";
    r.url = "https://item.localhost/shop-c/20000002/";
    r.orderTime = 1798761720;
    r.clock = ReceiptClock{"ntp.localhost:123", -0.002, 0.01};
    r.corrected = true;
    r.waitReturnedMs = 0.125;
    r.retries = 1;
    r.result = ReceiptResult::Unconfirmed;
    r.reason = "no completion";
    r.design = ReceiptDesign::App;
    // The order matters to the refusal cases: they expect the basket step at index 3, as in
    // "steps[3].url".
    r.steps = {{std::string(kReceiptStepItemPage), r.url, -1500.5},
               {std::string(kReceiptStepBuyBoxReady), r.url, -100},
               {std::string(kReceiptStepAdded), r.url, 60.25},
               {std::string(kReceiptStepBasket), "https://cart.localhost/#/cart", 180},
               {std::string(kReceiptStepFinalPressed), "https://cart.localhost/#/confirm", 420.75}};
    r.addedMs = 12.5;
    r.finalPressedMs = 420.75;
    r.retryReasons = {{30.125, "sold out"}};
    r.personTookOver = true;
    r.orderNumber = "123456-20270101-0000000001";
    return r;
}

// Sets only what a run knows before any page was opened. The result is not set either, so the
// expected "failure" in the JSON comes from the default of Receipt.
Receipt BareFailure() {
    Receipt r;
    r.id = "shop-b:2";
    r.url = "https://item.localhost/shop-b/2/";
    r.orderTime = 1798761660;
    r.reason = "no account";
    return r;
}

// Midnight UTC on 1 January 2027 plus the given microseconds. Tests use small numbers, so only the
// fraction in the file name changes: At(42) gives 000000.000042.
sys_time<microseconds> At(int microsecond) {
    return sys_days{year{2027} / 1 / 1} + microseconds(microsecond);
}

// The name SaveReceipt gives a receipt saved at At(microsecond), without its extension.
std::string StemAt(int microsecond, int counter = 0) {
    // The zero padding makes the order of names the order of time, and saves of the same
    // microsecond sort by counter. It holds for microseconds up to 999999; beyond that the
    // seconds, fixed here at 00, would have to change.
    char stem[64];
    std::snprintf(stem, sizeof stem, "receipt-20270101T000000.%06dZ-%03d", microsecond, counter);
    return stem;
}

// Gives the permission bits alone; the mask drops the file type bits that st_mode also holds. The
// check inside is EXPECT because ASSERT can't be used in a function that returns a value. After a
// failed stat the zeroed struct yields 0.
unsigned Mode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// --- the JSON ---

TEST(ReceiptJson, FullReceiptFieldsInOrderWithFixedPrecision) {
    EXPECT_EQ(
        ReceiptJson(FullReceipt()),
        "{\"id\":\"shop-a:10000001\",\"url\":\"https://item.localhost/shop-a/10000001/\","
        "\"orderTime\":1798761600,"
        "\"clock\":{\"server\":\"https://item.localhost/\",\"offset\":0.012346,\"delay\":0.034000},"
        "\"corrected\":true,\"waitReturnedMs\":0.010,\"submittedMs\":0.400,"
        "\"pages\":[{\"state\":1,\"url\":\"https://item.localhost/shop-a/10000001/\",\"ms\":-29500.250},"
        "{\"state\":2,\"url\":\"https://basket.localhost/商品\",\"ms\":120.500}],"
        "\"retries\":1,\"result\":\"success\",\"reason\":\"\","
        "\"savedPage\":\"/home/me/.config/kiboro/receipts/receipt-20270101T000003.000000Z-000.html\","
        "\"design\":\"classic\",\"steps\":[],\"addedMs\":null,\"finalPressedMs\":null,\"retryReasons\":[],"
        "\"personTookOver\":false,\"orderNumber\":null}");
}

// Only the end of the JSON is compared, from "retries" to the closing brace, which is enough to
// show the app fields following the classic ones.
TEST(ReceiptJson, AnAppRunsFieldsComeAfterTheClassicOnes) {
    const std::string json = ReceiptJson(AppUnconfirmed());
    const std::string tail =
        "\"retries\":1,\"result\":\"unconfirmed\",\"reason\":\"no completion\",\"savedPage\":null,"
        "\"design\":\"app\",\"steps\":["
        "{\"step\":\"item page\",\"url\":\"https://item.localhost/shop-c/20000002/\",\"ms\":-1500.500},"
        "{\"step\":\"buy box ready\",\"url\":\"https://item.localhost/shop-c/20000002/\",\"ms\":-100.000},"
        "{\"step\":\"added\",\"url\":\"https://item.localhost/shop-c/20000002/\",\"ms\":60.250},"
        "{\"step\":\"basket\",\"url\":\"https://cart.localhost/#/cart\",\"ms\":180.000},"
        "{\"step\":\"final pressed\",\"url\":\"https://cart.localhost/#/confirm\",\"ms\":420.750}],"
        "\"addedMs\":12.500,\"finalPressedMs\":420.750,"
        "\"retryReasons\":[{\"ms\":30.125,\"reason\":\"sold out\"}],"
        "\"personTookOver\":true,\"orderNumber\":\"123456-20270101-0000000001\"}";
    // Without this stop, a JSON shorter than the tail would make the unsigned subtraction below
    // wrap round, and substr would throw instead of the test failing plainly.
    ASSERT_GE(json.size(), tail.size());
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
}

// Unset single values are written as null, but lists as [] and personTookOver as false. No field
// is left out, so a reader finds the same keys in each receipt.
TEST(ReceiptJson, WhatIsUnknownIsNull) {
    EXPECT_EQ(ReceiptJson(BareFailure()),
              "{\"id\":\"shop-b:2\",\"url\":\"https://item.localhost/shop-b/2/\",\"orderTime\":1798761660,"
              "\"clock\":null,\"corrected\":false,\"waitReturnedMs\":null,\"submittedMs\":null,\"pages\":[],"
              "\"retries\":0,\"result\":\"failure\",\"reason\":\"no account\",\"savedPage\":null,"
              "\"design\":\"classic\",\"steps\":[],\"addedMs\":null,\"finalPressedMs\":null,"
              "\"retryReasons\":[],\"personTookOver\":false,\"orderNumber\":null}");
}

// Texts come from pages and numbers from clocks: neither may make the file anything but JSON.
TEST(ReceiptJson, BadTextsAndNumbersStillMakeJson) {
    Receipt r = BareFailure();
    // One text with each kind of trouble: a quote, a backslash, a line break, a control character,
    // and a lone 0x82, which is not valid UTF-8.
    r.id = "a\"b\\\n\x1b\x82";
    // A single bad number is enough to lose the whole clock: server and delay are fine here, yet
    // the JSON is expected to say "clock":null.
    r.clock = ReceiptClock{"s", std::numeric_limits<double>::quiet_NaN(), 0.01};
    r.submittedMs = std::numeric_limits<double>::infinity();
    // Rounds to zero at three decimals, and the expected text is 0.000, without a minus sign.
    r.waitReturnedMs = -0.0001;
    r.pages = {{3, "u", std::numeric_limits<double>::quiet_NaN()}};
    r.steps = {{"basket", "u\x82", std::numeric_limits<double>::quiet_NaN()}};
    r.retryReasons = {{std::numeric_limits<double>::infinity(), "r\x82"}};
    r.finalPressedMs = std::numeric_limits<double>::quiet_NaN();
    r.orderNumber = "n\x82";
    const std::string json = ReceiptJson(r);
    EXPECT_NE(json.find("\"id\":\"a\\\"b\\\\\\n\\u001b\xEF\xBF\xBD\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"clock\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"waitReturnedMs\":0.000,\"submittedMs\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ms\":null}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"steps\":[{\"step\":\"basket\",\"url\":\"u\xEF\xBF\xBD\",\"ms\":null}]"),
              std::string::npos)
        << json;
    EXPECT_NE(
        json.find("\"finalPressedMs\":null,\"retryReasons\":[{\"ms\":null,\"reason\":\"r\xEF\xBF\xBD\"}]"),
        std::string::npos)
        << json;
    // The brace in the searched text also pins orderNumber as the last field.
    EXPECT_NE(json.find("\"orderNumber\":\"n\xEF\xBF\xBD\"}"), std::string::npos) << json;

    // The replacement happens once, on writing. What is read back holds U+FFFD in place of 0x82,
    // and writing that again gives the same JSON, so the text is stable after the first pass.
    const Result<Receipt> back = ParseReceipt(json);
    ASSERT_TRUE(back) << back.error().reason;
    EXPECT_EQ(back->id, "a\"b\\\n\x1b\xEF\xBF\xBD");
    EXPECT_FALSE(back->clock);
    EXPECT_FALSE(back->submittedMs);
    ASSERT_EQ(back->pages.size(), 1u);
    // A page's ms is a plain number with no unset state, so null reads back as NaN. For
    // submittedMs, which can be unset, null reads back as no value.
    EXPECT_TRUE(std::isnan(back->pages[0].ms));
    EXPECT_EQ(ReceiptJson(*back), json);
}

// The JSON of the receipt read back is compared as a whole, then single fields, so that a value
// lost in both directions can't go unnoticed. The clock is covered by the JSON alone, since
// FullReceipt's offset is rounded on writing.
TEST(ParseReceipt, WhatReceiptJsonWroteReadsBackToTheSameReceipt) {
    const struct {
        const char* name;
        Receipt receipt;
    } cases[] = {
        {"a classic success", FullReceipt()},
        {"a failure before any page", BareFailure()},
        {"an app run left unconfirmed", AppUnconfirmed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Receipt& receipt = c.receipt;
        const std::string json = ReceiptJson(receipt);
        const Result<Receipt> back = ParseReceipt(json);
        ASSERT_TRUE(back) << back.error().reason;
        EXPECT_EQ(ReceiptJson(*back), json);
        EXPECT_EQ(back->id, receipt.id);
        EXPECT_EQ(back->orderTime, receipt.orderTime);
        EXPECT_EQ(back->result, receipt.result);
        EXPECT_EQ(back->reason, receipt.reason);
        EXPECT_EQ(back->savedPage, receipt.savedPage);
        EXPECT_EQ(back->pages.size(), receipt.pages.size());
        EXPECT_EQ(back->design, receipt.design);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // length of the original.
        ASSERT_EQ(back->steps.size(), receipt.steps.size());
        for (std::size_t i = 0; i < receipt.steps.size(); ++i) {
            EXPECT_EQ(back->steps[i].step, receipt.steps[i].step);
            EXPECT_EQ(back->steps[i].url, receipt.steps[i].url);
            EXPECT_EQ(back->steps[i].ms, receipt.steps[i].ms);
        }
        EXPECT_EQ(back->addedMs, receipt.addedMs);
        EXPECT_EQ(back->finalPressedMs, receipt.finalPressedMs);
        ASSERT_EQ(back->retryReasons.size(), receipt.retryReasons.size());
        for (std::size_t i = 0; i < receipt.retryReasons.size(); ++i) {
            EXPECT_EQ(back->retryReasons[i].ms, receipt.retryReasons[i].ms);
            EXPECT_EQ(back->retryReasons[i].reason, receipt.retryReasons[i].reason);
        }
        EXPECT_EQ(back->personTookOver, receipt.personTookOver);
        EXPECT_EQ(back->orderNumber, receipt.orderNumber);
    }
}

// Receipts saved before runs could end unconfirmed or walk app pages: read as classic runs with
// nothing of the app pages, and written back with those fields at their defaults.
TEST(ParseReceipt, AReceiptFromBeforeTheAppFieldsReadsAsAClassicRun) {
    // Written out by hand instead of made with ReceiptJson, so the old form stays fixed when the
    // writer gains fields.
    const std::string old =
        "{\"id\":\"shop-a:10000001\",\"url\":\"https://item.localhost/shop-a/10000001/\","
        "\"orderTime\":1798761600,"
        "\"clock\":{\"server\":\"https://item.localhost/\",\"offset\":0.012346,\"delay\":0.034000},"
        "\"corrected\":true,\"waitReturnedMs\":0.010,\"submittedMs\":0.400,"
        "\"pages\":[{\"state\":1,\"url\":\"https://item.localhost/shop-a/10000001/\",\"ms\":-29500.250}],"
        "\"retries\":0,\"result\":\"success\",\"reason\":\"\",\"savedPage\":null}";
    const Result<Receipt> read = ParseReceipt(old);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(read->result, ReceiptResult::Success);
    EXPECT_EQ(read->submittedMs, 0.4);
    EXPECT_EQ(read->pages.size(), 1u);
    EXPECT_EQ(read->design, ReceiptDesign::Classic);
    EXPECT_TRUE(read->steps.empty());
    EXPECT_FALSE(read->addedMs);
    EXPECT_FALSE(read->finalPressedMs);
    EXPECT_TRUE(read->retryReasons.empty());
    EXPECT_FALSE(read->personTookOver);
    EXPECT_FALSE(read->orderNumber);
    // Takes the closing brace off the old text and appends the newer fields. The old part must
    // come back character for character, which also requires its numbers to be in the precision
    // the writer uses.
    EXPECT_EQ(ReceiptJson(*read), old.substr(0, old.size() - 1) +
                                      ",\"design\":\"classic\",\"steps\":[],\"addedMs\":null,"
                                      "\"finalPressedMs\":null,\"retryReasons\":[],\"personTookOver\":false,"
                                      "\"orderNumber\":null}");

    std::string failure = old;
    // 9 is the length of "success" with its two quotes. The quotes keep the search on the value
    // itself.
    failure.replace(failure.find("\"success\""), 9, "\"failure\"");
    const Result<Receipt> failed = ParseReceipt(failure);
    ASSERT_TRUE(failed) << failed.error().reason;
    EXPECT_EQ(failed->result, ReceiptResult::Failure);
}

// One way to damage a receipt and the error expected for it. The damage is done on the JSON text,
// which allows states a Receipt can't hold, such as a number where text belongs.
struct DamagedReceipt {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits and underscores only.
    const char* name;
    // Only the first occurrence is replaced, so the text must be long enough to hit the intended
    // field.
    std::string from;  // replaced in the full receipt's JSON ...
    std::string to;    // ... by this
    std::string reason;
    // A function rather than a receipt, so each test builds its own. Cases on app fields name
    // AppUnconfirmed, because the default receipt has no steps or retry reasons to damage.
    Receipt (*receipt)() = FullReceipt;  // whose JSON is damaged
};

class ParseReceiptRefuses : public testing::TestWithParam<DamagedReceipt> {};

TEST_P(ParseReceiptRefuses, WithTheFieldNamed) {
    std::string json = ReceiptJson(GetParam().receipt());
    const std::size_t at = json.find(GetParam().from);
    // If a fixture changes and the text is no longer found, the case fails here, instead of going
    // on with an undamaged receipt.
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    json.replace(at, GetParam().from.size(), GetParam().to);
    const Result<Receipt> receipt = ParseReceipt(json);
    ASSERT_FALSE(receipt);
    EXPECT_EQ(receipt.error().reason, GetParam().reason);
}

// Apart from CutShort, each case leaves well-formed JSON, so the refusal has to come from the
// field check. Where a value is swapped for another type, the old one is moved under a spare key:
// "pages":7,"p":[ keeps the rest of the list valid. 1e999 is a proper JSON number too, but too
// large for a double. Paths in the errors count from 0, so the second page is pages[1]. An app
// field may be absent, as in older receipts, but one that is present with a wrong value is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReceiptRefuses,
    testing::Values(
        DamagedReceipt{"CutShort", ",\"savedPage\"", "", "Not well-formed JSON."},
        DamagedReceipt{"MissingId", "\"id\":\"shop-a:10000001\",", "",
                       "The field \"id\" is missing or not text."},
        DamagedReceipt{"FractionalOrderTime", "1798761600", "1798761600.5",
                       "The field \"orderTime\" is missing or not a whole number."},
        DamagedReceipt{"OrderTimeAsText", "1798761600", "\"1798761600\"",
                       "The field \"orderTime\" is missing or not a whole number."},
        DamagedReceipt{"ClockWithoutDelay", ",\"delay\":0.034000", "",
                       "The field \"clock.delay\" is missing or not a number."},
        DamagedReceipt{"CorrectedAsNumber", "\"corrected\":true", "\"corrected\":1",
                       "The field \"corrected\" is missing or not true or false."},
        DamagedReceipt{"HugeMilliseconds", "\"submittedMs\":0.400", "\"submittedMs\":1e999",
                       "The field \"submittedMs\" is missing or not a number."},
        DamagedReceipt{"PageStateAsText", "\"state\":2", "\"state\":\"2\"",
                       "The field \"pages[1].state\" is missing or not a whole number."},
        DamagedReceipt{"PageNotAnObject", "[{\"state\":1", "[7,{\"state\":1",
                       "The field \"pages[0]\" is not an object."},
        DamagedReceipt{"PagesNotAList", "\"pages\":[", "\"pages\":7,\"p\":[",
                       "The field \"pages\" is missing or not a list."},
        DamagedReceipt{"OtherResult", "\"success\"", "\"maybe\"",
                       "The field \"result\" is not \"success\", \"failure\" or \"unconfirmed\"."},
        DamagedReceipt{"SavedPageAsNumber", "\"savedPage\":\"", "\"savedPage\":1,\"x\":\"",
                       "The field \"savedPage\" is missing or not text."},
        DamagedReceipt{"OtherDesign", "\"design\":\"app\"", "\"design\":\"web\"",
                       "The field \"design\" is neither \"classic\" nor \"app\".", AppUnconfirmed},
        DamagedReceipt{"StepNameAsNumber", "\"step\":\"basket\"", "\"step\":4",
                       "The field \"steps[3].step\" is missing or not text.", AppUnconfirmed},
        DamagedReceipt{"StepWithoutUrl", "\"url\":\"https://cart.localhost/#/cart\",", "",
                       "The field \"steps[3].url\" is missing or not text.", AppUnconfirmed},
        DamagedReceipt{"StepNotAnObject", "\"steps\":[", "\"steps\":[\"item page\",",
                       "The field \"steps[0]\" is not an object.", AppUnconfirmed},
        DamagedReceipt{"AddedAsText", "\"addedMs\":12.500", "\"addedMs\":\"12.5\"",
                       "The field \"addedMs\" is missing or not a number.", AppUnconfirmed},
        DamagedReceipt{"RetryReasonsNotAList", "\"retryReasons\":[", "\"retryReasons\":{},\"r\":[",
                       "The field \"retryReasons\" is missing or not a list.", AppUnconfirmed},
        DamagedReceipt{"RetryWithoutReason", ",\"reason\":\"sold out\"", "",
                       "The field \"retryReasons[0].reason\" is missing or not text.", AppUnconfirmed},
        DamagedReceipt{"TookOverAsText", "\"personTookOver\":true", "\"personTookOver\":\"yes\"",
                       "The field \"personTookOver\" is missing or not true or false.", AppUnconfirmed},
        DamagedReceipt{"OrderNumberAsNumber", "\"orderNumber\":\"123456-20270101-0000000001\"",
                       "\"orderNumber\":123456", "The field \"orderNumber\" is missing or not text.",
                       AppUnconfirmed}),
    [](const testing::TestParamInfo<DamagedReceipt>& info) { return std::string(info.param.name); });

// The brackets turn a good receipt into a well-formed list, so it gets past the JSON check and is
// refused for its outermost type.
TEST(ParseReceipt, OnlyAnObjectIsAReceipt) {
    const Result<Receipt> receipt = ParseReceipt("[" + ReceiptJson(FullReceipt()) + "]");
    ASSERT_FALSE(receipt);
    EXPECT_EQ(receipt.error().reason, "Not a JSON object.");
}

// Rounds to three decimals and then drops trailing zeros: 0.0104 becomes 0.010 and is shown as
// +0.01, while -12.0355 is shown as -12.036. Zero takes a plus, as does a negative value that
// rounds to zero. NaN is shown as a question mark.
TEST(SignedDecimal, SignAndUpToThreeDecimals) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {{0.4, "+0.4"},         {0.0104, "+0.01"},
                 {12.0, "+12"},         {-12.0355, "-12.036"},
                 {0.0, "+0"},           {-0.0001, "+0"},
                 {1500.25, "+1500.25"}, {std::numeric_limits<double>::quiet_NaN(), "?"}};
    for (const auto& c : cases) EXPECT_EQ(SignedDecimal(c.value), c.shown) << c.value;
}

// --- the files ---

TEST(ReceiptFolder, BesideTheSettingsFile) {
    // The settings file's name is replaced by "receipts". A bare file name has no folder part, so
    // the result is then relative to the working directory.
    EXPECT_EQ(ReceiptFolder("/home/me/.config/kiboro/kiboro.dat"),
              std::filesystem::path("/home/me/.config/kiboro/receipts"));
    EXPECT_EQ(ReceiptFolder("kiboro.dat"), std::filesystem::path("receipts"));
}

TEST(SaveReceipt, OwnerOnlyFilesNamedByTimeWithThePageBeside) {
    TempDir dir;
    const auto folder = dir / "receipts";
    // The folder does not exist yet, so this save also has to create it, with access for the owner
    // alone.
    const Result<std::filesystem::path> saved =
        SaveReceipt(folder, BareFailure(), "<html>page</html>", At(42));
    ASSERT_TRUE(saved) << saved.error().reason;
    EXPECT_EQ(*saved, folder / (StemAt(42) + ".json"));
    const auto page = folder / (StemAt(42) + ".html");
    EXPECT_EQ(ReadBytes(page), "<html>page</html>");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(*saved), 0600u);
    EXPECT_EQ(Mode(page), 0600u);

    // The receipt handed in has no savedPage. SaveReceipt fills in the path of the page it wrote,
    // and the file is the JSON of that completed receipt with a line break at the end.
    Receipt expected = BareFailure();
    expected.savedPage = page.string();
    EXPECT_EQ(ReadBytes(*saved), ReceiptJson(expected) + "\n");

    const Result<Receipt> read = ReadReceipt(*saved);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(read->savedPage, page.string());
}

// The ID and address come from a web page: they never shape a path.
TEST(SaveReceipt, NothingOfThePageGoesIntoTheName) {
    TempDir dir;
    const auto folder = dir / "receipts";
    // Joined to the folder's path, either of these texts would lead out of it. The checks below
    // look both at the parent folder and inside, where only the two names made from the time may
    // appear.
    Receipt receipt = BareFailure();
    receipt.id = "../x";
    receipt.url = "/../../y";
    const Result<std::filesystem::path> saved = SaveReceipt(folder, receipt, "<html></html>", At(1));
    ASSERT_TRUE(saved) << saved.error().reason;
    EXPECT_EQ(saved->parent_path(), folder);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"receipts"});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{StemAt(1) + ".html", StemAt(1) + ".json"}));
}

TEST(SaveReceipt, SavesOfOneMicrosecondAreCountedAndListedNewestFirst) {
    TempDir dir;
    std::vector<std::filesystem::path> saved;
    for (int i = 0; i < 3; ++i) {
        Receipt receipt = BareFailure();
        // Marks which save a file came from, as the three receipts are otherwise equal.
        receipt.retries = i;
        const Result<std::filesystem::path> file = SaveReceipt(dir.Path(), receipt, std::nullopt, At(7));
        ASSERT_TRUE(file) << file.error().reason;
        saved.push_back(*file);
    }
    // The counter starts at 000, so the third save of the same microsecond ends in -002. The
    // listing treats the higher counter as the newer receipt.
    EXPECT_EQ(saved[2], dir / (StemAt(7, 2) + ".json"));
    const Result<std::vector<std::filesystem::path>> listed = ListReceiptFiles(dir.Path());
    ASSERT_TRUE(listed) << listed.error().reason;
    EXPECT_EQ(*listed, (std::vector<std::filesystem::path>{saved[2], saved[1], saved[0]}));
    EXPECT_EQ(ReadReceipt(saved[2])->retries, 2);
}

TEST(SaveReceipt, KeepsTheNewestHundredWithTheirPages) {
    TempDir dir;
    const auto folder = dir.Path();
    // 100 receipts saved before, each second one with its page.
    for (int i = 0; i < 100; ++i) {
        // Written directly and not through SaveReceipt, so nothing is pruned while the folder is
        // being set up. These receipts have no savedPage in their JSON, so a page belongs to its
        // receipt by the shared name alone.
        WriteBytes(folder / (StemAt(i) + ".json"), ReceiptJson(BareFailure()) + "\n");
        if (i % 2 == 0) WriteBytes(folder / (StemAt(i) + ".html"), "<html></html>");
    }
    // Pages of saves that never wrote their receipt: one older than every receipt kept, one newer.
    WriteBytes(folder / (StemAt(0, 1) + ".html"), "orphan");
    // Newer than the oldest receipt that is kept, so it stays: a page without its receipt may
    // belong to a save that has not finished.
    WriteBytes(folder / (StemAt(50, 1) + ".html"), "in progress");
    // Files not named as receipts are not the store's.
    WriteBytes(folder / "receipt-old.json", "mine");
    WriteBytes(folder / "notes.txt", "mine");

    // Together the two saves make 102 receipts. The two oldest, At(0) and At(1), go, which leaves
    // At(2) to At(99) and the two new ones: 98 + 2 = 100. The orphan page of At(0) lies before
    // At(2) and goes as well.
    ASSERT_TRUE(SaveReceipt(folder, BareFailure(), "<html>new</html>", At(1000)));
    ASSERT_TRUE(SaveReceipt(folder, BareFailure(), std::nullopt, At(1001)));

    const Result<std::vector<std::filesystem::path>> listed = ListReceiptFiles(folder);
    ASSERT_TRUE(listed) << listed.error().reason;
    ASSERT_EQ(listed->size(), kReceiptsKept);
    EXPECT_EQ(listed->front(), folder / (StemAt(1001) + ".json"));
    EXPECT_EQ(listed->back(), folder / (StemAt(2) + ".json"));
    for (const std::string& gone :
         {StemAt(0) + ".json", StemAt(0) + ".html", StemAt(1) + ".json", StemAt(0, 1) + ".html"})
        EXPECT_FALSE(std::filesystem::exists(folder / gone)) << gone;
    // The two literals are wrapped in std::string because a braced list in a range-based for needs
    // elements of a single type.
    for (const std::string& kept : {StemAt(2) + ".html", StemAt(50, 1) + ".html", StemAt(1000) + ".html",
                                    std::string("receipt-old.json"), std::string("notes.txt")})
        EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
}

// A regular file occupies the folder's name. The error must mention the path, and no receipt, page
// or partial file may be left beside it.
TEST(SaveReceipt, AFolderThatCannotBeMadeIsAnErrorAndLeavesNothing) {
    TempDir dir;
    WriteBytes(dir / "receipts", "a file in the way");
    const Result<std::filesystem::path> saved =
        SaveReceipt(dir / "receipts", BareFailure(), "<html></html>", At(1));
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().reason.find("receipts"), std::string::npos) << saved.error().reason;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"receipts"});
}

// A receipt or page save killed before its rename leaves its new file, which nothing else removes.
TEST(RemoveLeftoverReceiptFiles, OnlyTheNewFilesOfReceiptsAndPagesGo) {
    TempDir dir;
    // A leftover is recognised by its whole name: a dot, a receipt or page name, ".new-" and a
    // unique part of six characters. "aZ09x" has only five and stays. "folder" has six, so that
    // entry is spared only because it is a directory.
    const struct {
        const char* name;
        std::string entry;
        bool folder;
        bool removed;
    } cases[] = {
        {"a receipt's new file", "." + StemAt(1) + ".json.new-aZ09xY", false, true},
        {"a saved page's new file", "." + StemAt(1) + ".html.new-k1lled", false, true},
        {"the receipt itself", StemAt(1) + ".json", false, false},
        {"the saved page itself", StemAt(1) + ".html", false, false},
        {"the new file of a name no receipt has", ".receipt-old.json.new-aZ09xY", false, false},
        {"the new file of another file", ".notes.txt.new-aZ09xY", false, false},
        {"a unique part too short", "." + StemAt(2) + ".json.new-aZ09x", false, false},
        {"a folder named like a new file", "." + StemAt(3) + ".json.new-folder", true, false},
    };
    for (const auto& c : cases) {
        if (c.folder) {
            std::filesystem::create_directory(dir / c.entry);
        } else {
            WriteBytes(dir / c.entry, "partial");
        }
    }

    RemoveLeftoverReceiptFiles(dir.Path());

    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.entry), !c.removed) << c.name;
    RemoveLeftoverReceiptFiles(dir / "none");  // a missing folder is no error
}

// A folder that isn't there is the normal state before the first save and gives an empty list.
// Something else under that name is an error, so that it isn't mistaken for having no receipts.
TEST(ListReceiptFiles, MissingFolderHoldsNoneAFileInsteadIsAnError) {
    TempDir dir;
    const Result<std::vector<std::filesystem::path>> none = ListReceiptFiles(dir / "receipts");
    ASSERT_TRUE(none) << none.error().reason;
    EXPECT_TRUE(none->empty());

    WriteBytes(dir / "receipts", "");
    const Result<std::vector<std::filesystem::path>> file = ListReceiptFiles(dir / "receipts");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().reason,
              "Cannot read the receipts in \"" + (dir / "receipts").string() + "\": it is not a folder.");
}

TEST(ReadReceipt, ADamagedFileSaysWhichAndWhy) {
    TempDir dir;
    const auto file = dir / (StemAt(1) + ".json");
    WriteBytes(file, "{\"id\":");
    const Result<Receipt> receipt = ReadReceipt(file);
    ASSERT_FALSE(receipt);
    // The reason from ParseReceipt is put behind the file's path, so a change to the parser's
    // wording shows up here too.
    EXPECT_EQ(receipt.error().reason,
              "The receipt \"" + file.string() + "\" is damaged: Not well-formed JSON.");
}

TEST(ReadReceipt, AFileLargerThanAnyReceiptIsDamaged) {
    TempDir dir;
    // Well-formed receipts padded with white space, so that only the size can refuse them.
    const std::string json = ReceiptJson(FullReceipt());
    const auto padded = [&](std::size_t size) {
        std::string bytes = json;
        // JSON allows white space after the value, so the padded text still parses. The size must
        // not be below the length of the JSON, or resize would cut it short.
        bytes.resize(size, ' ');
        return bytes;
    };
    // The limit itself is still accepted; one byte more is refused.
    const auto atLimit = dir / (StemAt(1) + ".json");
    WriteBytes(atLimit, padded(kReceiptMaxBytes));
    const Result<Receipt> read = ReadReceipt(atLimit);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(ReceiptJson(*read), json);

    const auto beyond = dir / (StemAt(2) + ".json");
    WriteBytes(beyond, padded(kReceiptMaxBytes + 1));
    const Result<Receipt> refused = ReadReceipt(beyond);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, "The receipt \"" + beyond.string() +
                                          "\" is damaged: it is larger than " +
                                          std::to_string(kReceiptMaxBytes) + " bytes, which no receipt is.");
}

// Five files are newer than the first match. Going back from the newest, At(6) is too large, At(5)
// is not JSON and At(4) has another address, so At(3) with retries 2 is the answer. At(1) also
// matches but is older.
TEST(NewestReceiptFor, TheNewestOfThatIdAndAddressPassingOverDamagedFiles) {
    TempDir dir;
    const auto folder = dir.Path();
    Receipt older = FullReceipt();
    older.retries = 1;
    Receipt newer = FullReceipt();
    newer.retries = 2;
    Receipt otherAddress = FullReceipt();
    otherAddress.url = "https://item.localhost/shop-a/other/";
    ASSERT_TRUE(SaveReceipt(folder, older, std::nullopt, At(1)));
    ASSERT_TRUE(SaveReceipt(folder, BareFailure(), std::nullopt, At(2)));
    ASSERT_TRUE(SaveReceipt(folder, newer, std::nullopt, At(3)));
    ASSERT_TRUE(SaveReceipt(folder, otherAddress, std::nullopt, At(4)));
    WriteBytes(folder / (StemAt(5) + ".json"), "damaged");
    // The newest of that order, but larger than any receipt: the receipt view passes over it too.
    Receipt oversized = FullReceipt();
    // A value of its own, so that an oversized file read by mistake would show up as 9 in place of
    // 2.
    oversized.retries = 9;
    std::string padded = ReceiptJson(oversized);
    padded.resize(kReceiptMaxBytes + 1, ' ');
    WriteBytes(folder / (StemAt(6) + ".json"), padded);

    const std::optional<Receipt> found = NewestReceiptFor(folder, FullReceipt().id, FullReceipt().url);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->retries, 2);
    // The address matches and the ID doesn't, the reverse of the At(4) receipt, so both are needed
    // for a match. A missing folder likewise gives no receipt instead of an error.
    EXPECT_FALSE(NewestReceiptFor(folder, "shop-c:3", FullReceipt().url));
    EXPECT_FALSE(NewestReceiptFor(dir / "none", FullReceipt().id, FullReceipt().url));
}

}  // namespace
}  // namespace kiboro::core
