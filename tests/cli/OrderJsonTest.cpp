// The JSON objects of order records that list and read print.
#include "cli/OrderJson.h"
#include "support/JapanTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "text/Cp932.h"

namespace kiboro::cli {

using core::OrderItem;

namespace {

// Texts are stored in CP932 while the expected JSON is UTF-8, so each comparison also covers the
// conversion. OrderTime 1798761600 is midnight UTC on 2027/01/01, thus 09:00:00 in Japan;
// SaleStart lies 600 seconds earlier, at 08:50:00.
OrderItem Record() {
    OrderItem item;
    item.ID = "shop:1";
    item.URL = "https://item.localhost/shop/1/";
    item.Name = Utf8ToCp932("商品");
    item.ShopURL = "shop";
    item.ShopName = Utf8ToCp932("店");
    item.Price = Utf8ToCp932("1,000円");
    item.SaleStart = 1798761000;
    item.OrderTime = 1798761600;
    item.OrderCnt = 2;
    item.Status = Utf8ToCp932("自動注文開始");
    core::ItemOption& color = item.Options[0];
    color.Type = "select";
    color.Name = "color";
    color.Value = Utf8ToCp932("赤");
    color.ChoiceValues = {Utf8ToCp932("赤"), "blue"};
    color.ChoiceTexts = {Utf8ToCp932("赤色")};  // the page gave no text for the second choice
    // No Value is set here: the scheduled order must still list this option, with an empty value,
    // instead of dropping it.
    core::ItemOption& size = item.Options[1];
    size.Type = "radio";
    size.Name = "size";
    size.ChoiceValues = {"L"};
    size.ChoiceTexts = {"L"};
    item.OptionCount = 2;
    // A slot beyond the count is no option of the record.
    item.Options[2].Name = "left over";
    return item;
}

class OrderJsonTest : public testing::Test {
  private:
    // orderTimeLocal is written in the process's local time, so the zone has to be in place for
    // the whole test body; as a member it lives from before the body until after it.
    test::JapanTimeZone Zone_;
};

// Comparing the whole string fixes the order of the keys as well as their values. It also shows
// what stays out: the sale start, the choices, and a variantId, since this record has none.
TEST_F(OrderJsonTest, AScheduledOrderCarriesItsSlotStoredFieldsAndChosenValues) {
    EXPECT_EQ(ScheduledOrderJson(3, Record()),
              "{\"slot\":3,\"id\":\"shop:1\",\"url\":\"https://item.localhost/shop/1/\",\"name\":\"商品\","
              "\"shopUrl\":\"shop\",\"shopName\":\"店\",\"price\":\"1,000円\",\"orderTime\":1798761600,"
              "\"orderTimeLocal\":\"2027/01/01 09:00:00\",\"orderCnt\":2,\"status\":\"自動注文開始\","
              "\"options\":[{\"type\":\"select\",\"name\":\"color\",\"value\":\"赤\"},"
              "{\"type\":\"radio\",\"name\":\"size\",\"value\":\"\"}]}");
}

// The chosen value 赤 of the color option is not printed, only its choices. ChoiceTexts is one
// shorter than ChoiceValues, so "blue" has to come out with an empty text and not read past the
// end.
TEST_F(OrderJsonTest, AnItemReadFromAPageCarriesItsSaleStartAndEveryChoice) {
    EXPECT_EQ(
        ReadItemJson(Record()),
        "{\"id\":\"shop:1\",\"name\":\"商品\",\"shopUrl\":\"shop\",\"shopName\":\"店\",\"price\":\"1,000円\","
        "\"saleStart\":1798761000,\"orderTime\":1798761600,\"options\":["
        "{\"type\":\"select\",\"name\":\"color\",\"choices\":[{\"value\":\"赤\",\"text\":\"赤色\"},"
        "{\"value\":\"blue\",\"text\":\"\"}]},"
        "{\"type\":\"radio\",\"name\":\"size\",\"choices\":[{\"value\":\"L\",\"text\":\"L\"}]}],"
        "\"design\":\"classic\"}");
}

// An item of today's pages: its variant selectors, combinations and item options stand apart from the
// option groups, their labels whole where CP932 cannot hold them; once scheduled, its chosen variant
// and item options are among its options, and the combination's id follows them.
OrderItem AppRecord() {
    OrderItem item;
    item.Design = core::PageDesign::App;
    item.ID = "10000101";
    item.Name = Utf8ToCp932("シャツ");
    item.Price = Utf8ToCp932("1,980円～2,280円");
    item.ItemNumber = "TS-1";
    // The values are taken by copy, so they can be converted in place before they fill both choice
    // lists. Callers that need an item option overwrite Type afterwards.
    const auto variant = [](const char* label, std::vector<std::string> values) {
        core::ItemOption option;
        option.Type = "variant";
        option.Name = Utf8ToCp932(label);
        for (std::string& value : values) value = Utf8ToCp932(value);
        option.ChoiceValues = values;
        option.ChoiceTexts = values;
        return option;
    };
    item.Options[0] = variant("カラー", {"ネイビー❤", "白"});
    // CP932 has no ❤, so the converted label ends in "?". The UTF-8 list keeps the whole label;
    // the other options have no such list, and their output must come from the CP932 texts.
    item.Options[0].ChoiceTextsUtf8 = {"ネイビー❤", "白"};
    item.Options[1] = variant("サイズ", {"M"});
    item.Options[2] = variant("ラッピング", {"なし", "あり"});
    item.Options[2].Type = "itemOption";
    item.Options[2].Required = true;
    item.Options[3] = variant("名入れ", {});
    item.Options[3].Type = "itemOption";
    item.Options[3].FreeText = true;
    item.OptionCount = 4;
    // The first combination brings its labels in UTF-8 too, the second only in CP932. Both forms
    // must print correctly: "ネイビー❤" from the former, "白" from the latter.
    item.Skus = {{"v-navy-M", {Utf8ToCp932("ネイビー❤"), "M"}, false, {"ネイビー❤", "M"}},
                 {"v-white-M", {Utf8ToCp932("白"), "M"}, true}};
    return item;
}

TEST_F(OrderJsonTest, AnItemOfTodaysPagesCarriesItsVariantsAndCombinations) {
    // Type decides where a slot goes: the two "variant" slots land in variants and the two
    // "itemOption" slots in itemOptions, which leaves options empty.
    EXPECT_EQ(
        ReadItemJson(AppRecord()),
        "{\"id\":\"10000101\",\"name\":\"シャツ\",\"shopUrl\":\"\",\"shopName\":\"\","
        "\"price\":\"1,980円～2,280円\",\"saleStart\":0,\"orderTime\":0,\"options\":[],\"design\":\"app\","
        "\"itemNumber\":\"TS-1\",\"variants\":[{\"label\":\"カラー\",\"values\":[\"ネイビー❤\",\"白\"]},"
        "{\"label\":\"サイズ\",\"values\":[\"M\"]}],"
        "\"skus\":[{\"variantId\":\"v-navy-M\",\"values\":[\"ネイビー❤\",\"M\"],\"soldOut\":false},"
        "{\"variantId\":\"v-white-M\",\"values\":[\"白\",\"M\"],\"soldOut\":true}],"
        "\"itemOptions\":[{\"label\":\"ラッピング\",\"required\":true,\"freeText\":false,"
        "\"values\":[\"なし\",\"あり\"]},"
        "{\"label\":\"名入れ\",\"required\":false,\"freeText\":true,\"values\":[]}]}");
    OrderItem order = AppRecord();
    order.Options[0].Value = Utf8ToCp932("ネイビー❤");
    order.Options[1].Value = "M";
    order.Options[2].Value = Utf8ToCp932("あり");
    // Cuts off slot 3, the free text option 名入れ, so the expected options end with ラッピング.
    order.OptionCount = 3;
    order.VariantId = "v-navy-M";
    const std::string scheduled = ScheduledOrderJson(0, order);
    // The chosen value is stored in CP932 alone, so here the heart stays a "?". The closing brace
    // in the searched text proves that variantId is the last key of the object.
    EXPECT_NE(
        scheduled.find("\"options\":[{\"type\":\"variant\",\"name\":\"カラー\",\"value\":\"ネイビー?\"},"
                       "{\"type\":\"variant\",\"name\":\"サイズ\",\"value\":\"M\"},"
                       "{\"type\":\"itemOption\",\"name\":\"ラッピング\",\"value\":\"あり\"}],"
                       "\"variantId\":\"v-navy-M\"}"),
        std::string::npos)
        << scheduled;
    EXPECT_EQ(scheduled.find("design"), std::string::npos) << "the design is no part of a scheduled order";
}

}  // namespace
}  // namespace kiboro::cli
