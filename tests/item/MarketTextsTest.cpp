/*
 * Converts the CP932 text constants used for item pages to UTF-8 and compares them with readable
 * literals, so a wrong byte in a constant shows up as a named failing case.
 */
#include <gtest/gtest.h>

#include "item/ItemText.h"
#include "support/Cp932TextCase.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

using testing_support::Cp932TextCase;

class MarketTextsTest : public testing::TestWithParam<Cp932TextCase> {};

TEST_P(MarketTextsTest, SayWhatTheirCommentsSay) {
    EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8);
}

// The list is kept by hand: a constant added to the header is checked only once it has a row here.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarketTextsTest,
    testing::Values(
        Cp932TextCase{"ErrorPageTitle", item_text::kErrorPageTitle, "【楽天市場】エラー"},
        Cp932TextCase{"Yen", item_text::kYen, "円"},
        Cp932TextCase{"BooksShopName", item_text::kBooksShopName, "楽天ブックス"},
        Cp932TextCase{"Year", item_text::kYear, "年"}, Cp932TextCase{"Month", item_text::kMonth, "月"},
        Cp932TextCase{"Day", item_text::kDay, "日"}, Cp932TextCase{"Hour", item_text::kHour, "時"},
        Cp932TextCase{"Minute", item_text::kMinute, "分"}, Cp932TextCase{"Wave", item_text::kWave, "～"}),
    testing_support::Cp932TextCaseName);

}  // namespace
}  // namespace kiboro
