// `kiboro read` as a user runs it: the built program against the simulator, with no display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MarketSim.h"
#include "SimJson.h"
#include "support/ProgramRun.h"

namespace kiboro {
namespace {

using test::ProgramRun;

class ReadCommand : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Sim = new test::MarketSim();
        ASSERT_EQ(Sim->Start(), "");
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }

    // Runs kiboro with the arguments and no display at all, so the program must pick the offscreen
    // platform itself.
    static ProgramRun Kiboro(const std::vector<std::string>& args) {
        return test::RunKiboro(args, Sim->Folder(), "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY");
    }

    static test::MarketSim* Sim;
};

test::MarketSim* ReadCommand::Sim = nullptr;

TEST_F(ReadCommand, JsonOfSeveralItemsWithTheirOptions) {
    const std::string url = Sim->Url("item", "/sim-shop/multi-item/");
    const ProgramRun run = Kiboro({"read", url, "--json", "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = marketsim::ParseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    EXPECT_EQ(json->TextOf("url"), url);
    const marketsim::JsonValue* items = json->Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->items.size(), 3u);
    const marketsim::JsonValue& first = items->items[0];
    EXPECT_EQ(first.TextOf("id"), "10000011");
    EXPECT_EQ(first.TextOf("name"), "まとめ商品A");
    EXPECT_EQ(first.TextOf("shopName"), "シミュレータ商店");
    EXPECT_EQ(first.TextOf("shopUrl"), "sim-shop");
    EXPECT_EQ(first.TextOf("price"), "1,000円");
    EXPECT_EQ(first.IntOf("saleStart"), 0);
    EXPECT_EQ(first.IntOf("orderTime"), 0);
    const marketsim::JsonValue* options = first.Find("options");
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->items.size(), 1u);
    EXPECT_EQ(options->items[0].TextOf("type"), "select");
    EXPECT_EQ(options->items[0].TextOf("name"), "size");
    const marketsim::JsonValue* choices = options->items[0].Find("choices");
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->items.size(), 3u);
    EXPECT_EQ(choices->items[2].TextOf("value"), "L");
    EXPECT_EQ(choices->items[2].TextOf("text"), "Lサイズ");
    EXPECT_EQ(first.TextOf("design"), "classic");
    EXPECT_EQ(first.Find("variants"), nullptr);
    EXPECT_EQ(first.Find("skus"), nullptr);
}

std::vector<std::string> Texts(const marketsim::JsonValue* array) {
    std::vector<std::string> texts;
    if (array != nullptr)
        for (const marketsim::JsonValue& item : array->items) texts.push_back(item.text);
    return texts;
}

// Today's page: the item's code is its itemId; its variant selectors and combinations stand apart
// from the option groups of a classic form.
TEST_F(ReadCommand, JsonOfAnItemWithVariants) {
    const std::string url = Sim->Url("item", "/sim-shop/app-variants/");
    const ProgramRun run = Kiboro({"read", url, "--json", "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = marketsim::ParseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    const marketsim::JsonValue* items = json->Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->items.size(), 1u);
    const marketsim::JsonValue& item = items->items[0];
    EXPECT_EQ(item.TextOf("id"), "10000101");
    EXPECT_EQ(item.TextOf("design"), "app");
    EXPECT_EQ(item.TextOf("name"), "テストTシャツ カラー・サイズ選択");
    EXPECT_EQ(item.TextOf("price"), "1,980円～2,280円");
    EXPECT_EQ(item.TextOf("itemNumber"), "SIM-TS-001");
    ASSERT_NE(item.Find("options"), nullptr);
    EXPECT_TRUE(item.Find("options")->items.empty());
    const marketsim::JsonValue* variants = item.Find("variants");
    ASSERT_NE(variants, nullptr);
    ASSERT_EQ(variants->items.size(), 2u);
    EXPECT_EQ(variants->items[0].TextOf("label"), "カラー");
    EXPECT_EQ(Texts(variants->items[0].Find("values")),
              (std::vector<std::string>{"レッド", "ブルー", "ホワイト"}));
    EXPECT_EQ(variants->items[1].TextOf("label"), "サイズ");
    const marketsim::JsonValue* skus = item.Find("skus");
    ASSERT_NE(skus, nullptr);
    ASSERT_EQ(skus->items.size(), 8u);
    const marketsim::JsonValue* blueL = nullptr;
    for (const marketsim::JsonValue& sku : skus->items) {
        const marketsim::JsonValue* soldOut = sku.Find("soldOut");
        ASSERT_NE(soldOut, nullptr);
        ASSERT_EQ(soldOut->kind, marketsim::JsonValue::Kind::Bool);
        if (sku.TextOf("variantId") == "sim-ts-blue-L")
            blueL = &sku;
        else
            EXPECT_FALSE(soldOut->boolean) << sku.TextOf("variantId");
    }
    ASSERT_NE(blueL, nullptr);
    EXPECT_EQ(Texts(blueL->Find("values")), (std::vector<std::string>{"ブルー", "Lサイズ"}));
    EXPECT_TRUE(blueL->Find("soldOut")->boolean);
    const marketsim::JsonValue* itemOptions = item.Find("itemOptions");
    ASSERT_NE(itemOptions, nullptr);
    ASSERT_EQ(itemOptions->items.size(), 1u);
    EXPECT_EQ(itemOptions->items[0].TextOf("label"), "ラッピング");
    EXPECT_TRUE(itemOptions->items[0].Find("required")->boolean);
    EXPECT_FALSE(itemOptions->items[0].Find("freeText")->boolean);
    EXPECT_EQ(Texts(itemOptions->items[0].Find("values")), (std::vector<std::string>{"なし", "あり"}));

    const ProgramRun text = Kiboro({"read", url, "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  variant:    カラー: レッド, ブルー, ホワイト\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  sku:        sim-ts-blue-L: ブルー / Lサイズ (sold out)\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  item option: ラッピング (required): なし, あり\n"), std::string::npos)
        << text.out;
}

TEST_F(ReadCommand, AddressIsNormalisedAndPrintedAsText) {
    const ProgramRun run =
        Kiboro({"read", Sim->Url("books", "/rb/11111111/"), "--endpoints", Sim->EndpointsPath().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(Sim->Url("books", "/rb/item/11111111")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("シミュレータ入門 第2版"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1,500円"), std::string::npos) << run.out;
}

// A page's names can carry terminal controls: the plain form shows them as escapes, so reading a
// page can neither retitle nor clear the terminal; the JSON form escapes them its own way.
TEST_F(ReadCommand, TerminalControlsOfThePageAreShownAsEscapes) {
    const std::filesystem::path endpoints = Sim->Folder() / "fixture-endpoints.ini";
    std::ofstream(endpoints, std::ios::binary) << "[Endpoints]\r\nOrderStepHost=basket.localhost\r\n";
    const std::string page = "file://" + std::string(KIBORO_FIXTURES) + "/item/control-codes.html";

    const ProgramRun text = Kiboro({"read", page, "--endpoints", endpoints.string()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  name:       \\x1B]0;owned\\x07商品\\x1B[2J\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  shop:       \\x1B[31mred\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find_first_of("\x1b\x07"), std::string::npos) << text.out;

    const ProgramRun json = Kiboro({"read", page, "--json", "--endpoints", endpoints.string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto parsed = marketsim::ParseJson(json.out);
    ASSERT_TRUE(parsed.has_value()) << json.out;
    const marketsim::JsonValue* items = parsed->Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->items.size(), 1u);
    EXPECT_EQ(items->items[0].TextOf("name"), "\x1b]0;owned\x07商品\x1b[2J");
}

struct FailureCase {
    const char* name;
    std::string path;  // on the item host
    int exitCode;
    std::string reason;  // a part of the sentence on stderr
};

class ReadCommandFails : public ReadCommand, public testing::WithParamInterface<FailureCase> {};

TEST_P(ReadCommandFails, SaysWhyOnStderr) {
    const FailureCase& c = GetParam();
    std::vector<std::string> args = {"read"};
    if (!c.path.empty()) args.push_back(Sim->Url("item", c.path));
    args.insert(args.end(), {"--endpoints", Sim->EndpointsPath().string()});
    const ProgramRun run = Kiboro(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadCommandFails,
    testing::Values(FailureCase{"ErrorPage", "/no-such-shop/no-such-item/", 1, "error page"},
                    FailureCase{"BrokenIsland", "/sim-shop/app-broken-island/", 1,
                                "The item page's data could not be read."},
                    FailureCase{"NoAddress", "", 2, "no item address"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ReadCommand, UnreadableEndpointsFileIsRefused) {
    const ProgramRun run =
        Kiboro({"read", "http://item.localhost/x/", "--endpoints", (Sim->Folder() / "missing.ini").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(run.err.empty());
}

}  // namespace
}  // namespace kiboro
