// The add dialog on today's item pages, through its real widgets offscreen: the real browser reads
// the simulator's pages with variants and item options; the variant lists offer only the
// combinations a page offers, and an order keeps its combination's id.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <memory>

#include "MarketSim.h"
#include "core/Clock.h"
#include "core/Endpoints.h"
#include "dialogs/AddItemDialog.h"
#include "dialogs/MessageBox.h"
#include "qt/QtText.h"

namespace kiboro {
namespace {

using namespace add_item_ids;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct FixedClock final : core::Clock {
    std::int64_t Now() const override { return 1'800'000'000; }
};

class AddItemDialogVariants : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Sim = std::make_unique<test::MarketSim>();
        ASSERT_EQ(Sim->Start(), "");
        ASSERT_FALSE(core::LoadEndpoints(Sim->EndpointsPath(), Market));
    }
    static void TearDownTestSuite() { Sim.reset(); }

    void SetUp() override {
        TakeAnsweredMessages();
        Dialog_ = std::make_unique<CAddItemDialog>(Orders_, Market, Clock_);
        Dialog_->OpenModal();
    }
    void Read(const char* path) {
        QSignalSpy read(Dialog_.get(), &CAddItemDialog::ReadFinished);
        Dialog_->AcceptUrl(Sim->Url("item", path));
        ASSERT_TRUE(read.wait(60000));
    }
    void TearDown() override { Dialog_.reset(); }

    QComboBox* List(int k) const { return static_cast<QComboBox*>(Dialog_->Control(kOption1 + k)); }
    static bool Offered(QComboBox* list, int row) {
        return static_cast<QStandardItemModel*>(list->model())->item(row)->isEnabled();
    }
    // Moves a list's choice with the keyboard, as a person does; disabled entries are passed over.
    static void Press(QComboBox* list, Qt::Key key, int times = 1) {
        list->setFocus();
        for (int i = 0; i < times; ++i) QTest::keyClick(list, key);
    }
    // Presses OK, answering the refusal it is expected to tell; the sentence told.
    QString PressOk(bool refused = true) {
        if (refused) SetNextAnswer(MessageButton::Ok);
        QTest::mouseClick(static_cast<QPushButton*>(Dialog_->Control(kOk)), Qt::LeftButton);
        const std::vector<AnsweredMessage> told = TakeAnsweredMessages();
        return told.empty() ? QString() : told[0].text;
    }

    static std::unique_ptr<test::MarketSim> Sim;
    static core::Endpoints Market;
    core::OrderTable Orders_;
    FixedClock Clock_;
    std::unique_ptr<CAddItemDialog> Dialog_;
};

std::unique_ptr<test::MarketSim> AddItemDialogVariants::Sim;
core::Endpoints AddItemDialogVariants::Market = core::DefaultEndpoints();

TEST_F(AddItemDialogVariants, OnlyCombinationsThatExistCanBePickedAndSoldOutOnesAreMarked) {
    ASSERT_NO_FATAL_FAILURE(Read("/sim-shop/app-variants/"));
    ASSERT_EQ(List(0)->count(), 4) << "not chosen, and the three colours";
    QComboBox* color = List(0);
    QComboBox* size = List(1);
    QComboBox* wrapping = List(2);
    EXPECT_EQ(color->itemText(0), U("未選択"));
    EXPECT_EQ(color->currentIndex(), 0);
    EXPECT_EQ(size->itemText(3), U("Lサイズ")) << "white×L is hidden, blue×L sold out, red×L offered";
    ASSERT_EQ(wrapping->count(), 3) << "the item option after the variants";
    EXPECT_EQ(wrapping->itemText(0), U("選択してください"));
    EXPECT_EQ(wrapping->itemText(2), U("あり"));
    EXPECT_TRUE(wrapping->isEnabled());
    EXPECT_FALSE(List(3)->isEnabled());
    for (int row = 1; row < 4; ++row) EXPECT_TRUE(Offered(color, row) && Offered(size, row)) << row;

    // White first: white×L is no combination, so L cannot be picked, and the keys pass over it.
    Press(color, Qt::Key_Down, 3);
    ASSERT_EQ(color->currentText(), U("ホワイト"));
    EXPECT_FALSE(Offered(size, 3));
    Press(size, Qt::Key_Down, 3);
    EXPECT_EQ(size->currentText(), U("Mサイズ"));

    // Blue: with the size taken back, L is offered again, but sold out, and marked so.
    Press(size, Qt::Key_Up, 2);
    ASSERT_EQ(size->currentIndex(), 0);
    EXPECT_FALSE(Offered(size, 3)) << "still white";
    Press(color, Qt::Key_Up);
    ASSERT_EQ(color->currentText(), U("ブルー"));
    EXPECT_TRUE(Offered(size, 3));
    EXPECT_EQ(size->itemText(3), U("Lサイズ (売り切れ)"));
    EXPECT_EQ(size->itemText(2), U("Mサイズ"));

    // L chosen: the colours are offered as they stand with L; OK refuses the sold-out one.
    Press(size, Qt::Key_Down, 3);
    ASSERT_EQ(size->currentIndex(), 3);
    EXPECT_EQ(color->itemText(1), U("レッド"));
    EXPECT_EQ(color->itemText(2), U("ブルー (売り切れ)"));
    EXPECT_FALSE(Offered(color, 3)) << "white×L is no combination";
    EXPECT_EQ(PressOk(), U("選択した組み合わせは売り切れです。"));

    // A selector left unchosen is named.
    Press(size, Qt::Key_Up, 3);
    ASSERT_EQ(size->currentIndex(), 0);
    EXPECT_EQ(PressOk(), U("「サイズ」を選択してください。"));

    // Red × M: the required wrapping is asked for after the variants.
    Press(color, Qt::Key_Up);
    Press(size, Qt::Key_Down, 2);
    ASSERT_EQ(color->currentText(), U("レッド"));
    ASSERT_EQ(size->currentText(), U("Mサイズ"));
    EXPECT_EQ(PressOk(), U("「ラッピング」を選択してください。"));

    // With it, the order keeps its choice by the labels the page shows, and the combination's id.
    Press(wrapping, Qt::Key_Down);
    ASSERT_EQ(wrapping->currentText(), U("なし"));
    EXPECT_EQ(PressOk(/*refused=*/false), QString());
    EXPECT_EQ(Dialog_->result(), QDialog::Accepted);
    const core::OrderItem& order = Dialog_->Result;
    EXPECT_EQ(order.ID, "10000101");
    ASSERT_EQ(order.OptionCount, 3);
    EXPECT_EQ(order.Options[0].Type, "variant");
    EXPECT_EQ(ToQString(order.Options[0].Name), U("カラー"));
    EXPECT_EQ(ToQString(order.Options[0].Value), U("レッド"));
    EXPECT_EQ(ToQString(order.Options[1].Name), U("サイズ"));
    EXPECT_EQ(ToQString(order.Options[1].Value), U("Mサイズ"));
    EXPECT_EQ(order.Options[2].Type, "itemOption");
    EXPECT_EQ(ToQString(order.Options[2].Name), U("ラッピング"));
    EXPECT_EQ(ToQString(order.Options[2].Value), U("なし"));
    EXPECT_EQ(order.VariantId, "sim-ts-red-M");
}

// Labels that CP932 cannot hold are shown whole, kept apart, and the order keeps the id of the one
// chosen: its stored label alone could be either.
TEST_F(AddItemDialogVariants, LabelsBeyondCp932AreChosenWholeAndTheOrderKeepsTheirId) {
    ASSERT_NO_FATAL_FAILURE(Read("/sim-shop/app-hearts/"));
    QComboBox* color = List(0);
    ASSERT_EQ(color->count(), 3);
    EXPECT_EQ(color->itemText(1), U("ネイビー❤"));
    EXPECT_EQ(color->itemText(2), U("ネイビー♡ (売り切れ)"));
    Press(color, Qt::Key_Down, 2);
    ASSERT_EQ(color->currentIndex(), 2);
    EXPECT_EQ(PressOk(), U("選択した組み合わせは売り切れです。"));
    Press(color, Qt::Key_Up);
    EXPECT_EQ(PressOk(/*refused=*/false), QString());
    EXPECT_EQ(Dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Dialog_->Result.VariantId, "sim-hp-navy-heart");
    EXPECT_EQ(ToQString(Dialog_->Result.Options[0].Value), U("ネイビー?")) << "as CP932 holds it";
}

// Variants and item options together beyond the four an order keeps: refused.
TEST_F(AddItemDialogVariants, MoreChoicesThanAnOrderKeepsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Read("/sim-shop/app-many-options/"));
    Press(List(0), Qt::Key_Down);
    Press(List(1), Qt::Key_Down, 2);
    for (int k = 2; k < kShownOptions; ++k) Press(List(k), Qt::Key_Down);
    EXPECT_EQ(PressOk(), U("選択する項目が4つを超える商品は登録できません。"));
}

}  // namespace
}  // namespace kiboro
