// The JSON objects of order records that list and read print.
#include "cli/OrderJson.h"
#include "support/JapanTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "text/Cp932.h"

namespace kiboro::cli {
namespace {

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
    ItemOption& color = item.Options[0];
    color.Type = "select";
    color.Name = "color";
    color.Value = Utf8ToCp932("赤");
    color.ChoiceValues = {Utf8ToCp932("赤"), "blue"};
    color.ChoiceTexts = {Utf8ToCp932("赤色")};  // the page gave no text for the second choice
    ItemOption& size = item.Options[1];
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
    test::JapanTimeZone zone_;
};

TEST_F(OrderJsonTest, AScheduledOrderCarriesItsSlotStoredFieldsAndChosenValues) {
    EXPECT_EQ(ScheduledOrderJson(3, Record()),
              "{\"slot\":3,\"id\":\"shop:1\",\"url\":\"https://item.localhost/shop/1/\",\"name\":\"商品\","
              "\"shopUrl\":\"shop\",\"shopName\":\"店\",\"price\":\"1,000円\",\"orderTime\":1798761600,"
              "\"orderTimeLocal\":\"2027/01/01 09:00:00\",\"orderCnt\":2,\"status\":\"自動注文開始\","
              "\"options\":[{\"type\":\"select\",\"name\":\"color\",\"value\":\"赤\"},"
              "{\"type\":\"radio\",\"name\":\"size\",\"value\":\"\"}]}");
}

TEST_F(OrderJsonTest, AnItemReadFromAPageCarriesItsSaleStartAndEveryChoice) {
    EXPECT_EQ(
        ReadItemJson(Record()),
        "{\"id\":\"shop:1\",\"name\":\"商品\",\"shopUrl\":\"shop\",\"shopName\":\"店\",\"price\":\"1,000円\","
        "\"saleStart\":1798761000,\"orderTime\":1798761600,\"options\":["
        "{\"type\":\"select\",\"name\":\"color\",\"choices\":[{\"value\":\"赤\",\"text\":\"赤色\"},"
        "{\"value\":\"blue\",\"text\":\"\"}]},"
        "{\"type\":\"radio\",\"name\":\"size\",\"choices\":[{\"value\":\"L\",\"text\":\"L\"}]}]}");
}

}  // namespace
}  // namespace kiboro::cli
