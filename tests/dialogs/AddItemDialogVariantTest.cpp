// The add dialog on today's item pages, through its real widgets offscreen: the real browser reads
// the simulator's page with variants, and the variant lists offer only the combinations it offers.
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
        QSignalSpy read(Dialog_.get(), &CAddItemDialog::ReadFinished);
        Dialog_->AcceptUrl(Sim->Url("item", "/sim-shop/app-variants/"));
        ASSERT_TRUE(read.wait(60000));
        ASSERT_EQ(List(0)->count(), 4) << "not chosen, and the three colours";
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
    QComboBox* color = List(0);
    QComboBox* size = List(1);
    EXPECT_EQ(color->itemText(0), U("未選択"));
    EXPECT_EQ(color->currentIndex(), 0);
    EXPECT_EQ(size->itemText(3), U("Lサイズ")) << "white×L is hidden, blue×L sold out, red×L offered";
    EXPECT_FALSE(List(2)->isEnabled());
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

    // Red × M is ordered with its choice by the labels the page shows.
    Press(color, Qt::Key_Up);
    Press(size, Qt::Key_Down, 2);
    ASSERT_EQ(color->currentText(), U("レッド"));
    ASSERT_EQ(size->currentText(), U("Mサイズ"));
    EXPECT_EQ(PressOk(/*refused=*/false), QString());
    EXPECT_EQ(Dialog_->result(), QDialog::Accepted);
    const core::OrderItem& order = Dialog_->Result;
    EXPECT_EQ(order.ID, "10000101");
    ASSERT_EQ(order.OptionCount, 2);
    EXPECT_EQ(order.Options[0].Type, "variant");
    EXPECT_EQ(ToQString(order.Options[0].Name), U("カラー"));
    EXPECT_EQ(ToQString(order.Options[0].Value), U("レッド"));
    EXPECT_EQ(ToQString(order.Options[1].Name), U("サイズ"));
    EXPECT_EQ(ToQString(order.Options[1].Value), U("Mサイズ"));
}

}  // namespace
}  // namespace kiboro
