#include <gtest/gtest.h>

#include "core/OrderScheduler.h"
#include "support/Cp932TextCase.h"
#include "text/Cp932.h"

namespace kiboro::core {
namespace {

using testing_support::Cp932TextCase;

class StatusTextsTest : public testing::TestWithParam<Cp932TextCase> {};

TEST_P(StatusTextsTest, SayWhatTheirCommentsSay) {
    EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StatusTextsTest,
    testing::Values(Cp932TextCase{"Started", kStatusStarted, "自動注文開始"},
                    Cp932TextCase{"Order", kStatusOrder, "自動注文"},
                    Cp932TextCase{"Succeeded", kStatusSucceeded, "が成功しました"},
                    Cp932TextCase{"Failed", kStatusFailed, "が失敗しました"},
                    Cp932TextCase{"NoAccount", kStatusNoAccount,
                                  "楽天ユーザー情報が設定されていないため、注文を行いませんでした。"},
                    Cp932TextCase{"Interrupted", kStatusInterrupted,
                                  "注文の途中で終了しました（注文履歴を確認してください）"},
                    Cp932TextCase{"AppTitle", kAppTitle, "キボロ(きぼろ)です"}),
    testing_support::Cp932TextCaseName);

}  // namespace
}  // namespace kiboro::core
