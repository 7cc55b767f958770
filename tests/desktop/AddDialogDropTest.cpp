// Links dragged onto the desktop application through the platform's drag-and-drop path, with and
// without the application-modal add or change dialog open: what the platform lets through, and
// what becomes of it. The dialog reads real pages from the simulator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <fstream>
#include <memory>

#include "MarketSim.h"
#include "browser/webengine/PrepareWebEngine.h"
#include "core/Clock.h"
#include "desktop/KiboroDlg.h"
#include "dialogs/AddItemDialog.h"
#include "qt/QtText.h"

namespace kiboro {
namespace {

using namespace command_ids;
using namespace add_item_ids;

constexpr int kReadTimeoutMs = 60000;

enum class OpenDialog { None, Add, Change };
enum class Target { MainWindow, Dialog, DialogAddressField };
enum class Link { SimulatorPage, OtherSite };
enum class Outcome { ReadInANewAddDialog, ReadInTheOpenDialog, NothingChanges };

struct DropCase {
    const char* name;
    OpenDialog dialog;
    Target target;
    const char* format;  // the one format the drag offers
    Link link;
    Qt::DropAction action;  // what the drag ends with: IgnoreAction when the platform refused it
    Outcome outcome;
};

// Data in the forms a web browser offers a link in.
QMimeData* DragData(const char* format, const QString& url) {
    auto* data = new QMimeData;
    const QString type = QString::fromLatin1(format);
    if (type == QLatin1String("text/x-moz-url")) {
        const QString text = url + QStringLiteral("\nlink title");  // UTF-16
        data->setData(type, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    } else if (type == QLatin1String("text/uri-list")) {
        data->setData(type, url.toUtf8() + "\r\n");
    } else if (type == QLatin1String("text/plain")) {
        data->setData(type, url.toUtf8());
    } else {
        data->setData(type, QByteArray("\x89PNG\r\n\x1a\n", 8));  // no text at all
    }
    return data;
}

// Drags data from outside the application to global position at, through the platform: its simple
// drag follows the pointer's moves, asks the window under the pointer through the platform's drag
// entry (which refuses windows blocked by a modal one) and drops on release. Returns what the drag
// ended with.
Qt::DropAction DragAndDrop(QMimeData* data, QPoint at) {
    QObject source;
    auto* drag = new QDrag(&source);  // deleted by the drag's end
    drag->setMimeData(data);
    // The pointer moves and is released while the drag's own loop runs. Its events go to a window
    // that takes input: the modal dialog while one is open.
    QTimer::singleShot(0, [at] {
        QWindow* window = QGuiApplication::modalWindow();
        if (!window) window = QGuiApplication::topLevelAt(at);
        const QPoint local = window->mapFromGlobal(at);
        QTest::mouseMove(window, local);
        QTest::mouseRelease(window, Qt::LeftButton, {}, local);
    });
    return drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

struct FixedClock final : core::Clock {
    std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::int64_t Now() const override { return now; }
};

class AddDialogDropTest : public ::testing::TestWithParam<DropCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Folder_.isValid());
        ASSERT_EQ(Sim_.Start(), "");
        Endpoints_ = core::DefaultEndpoints();
        ASSERT_FALSE(core::LoadEndpoints(Sim_.EndpointsPath(), Endpoints_));
    }
    void TearDown() override { Window_.reset(); }

    // The main window at the screen's top left, on a file with one order in an hour.
    CkiboroDlg& StartWindow() {
        const std::filesystem::path settings =
            std::filesystem::path(Folder_.path().toStdString()) / "kiboro.dat";
        {
            std::ofstream out(settings, std::ios::binary);
            out << "[Setting]\r\nAgree=1\r\nUserID=someone\r\nLEFT=0\r\nTOP=0\r\nRIGHT=585\r\nBOTTOM=400\r\n"
                << "[1]\r\nID=10000001\r\nURL=" << kOrderUrl
                << "\r\nName=A\r\nOrderCnt=1\r\nOrderTime=" << Clock_.now + 3600 << "\r\n";
        }
        DesktopContext context;
        context.SettingsPath = settings;
        context.endpoints = Endpoints_;
        context.orderWindow.endpoints = Endpoints_;
        context.clock = &Clock_;
        Window_ = std::make_unique<CkiboroDlg>(context);
        QObject::connect(Window_.get(), &CkiboroDlg::ItemDialogOpened, [this](CAddItemDialog* dialog) {
            QObject::connect(dialog, &CAddItemDialog::ReadFinished, [this] { ++ReadsFinished_; });
        });
        EXPECT_TRUE(Window_->Start());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window_.get()));
        return *Window_;
    }

    // Opens the dialog beside the main window, not over it, so that each can be aimed at.
    CAddItemDialog* Open(OpenDialog which) {
        if (which == OpenDialog::None) return nullptr;
        if (which == OpenDialog::Change) {
            Window_->List()->setCurrentItem(Window_->List()->topLevelItem(0));
            Window_->List()->topLevelItem(0)->setSelected(true);
        }
        Window_->RunCommand(which == OpenDialog::Add ? kAddItem : kChangeItem);
        CAddItemDialog* dialog = Window_->OpenItemDialog();
        if (!dialog) return nullptr;
        dialog->move(Window_->frameGeometry().right() + 40, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (which == OpenDialog::Add)
            static_cast<QLineEdit*>(dialog->Control(kUrl))->setText(QStringLiteral("http://typed.example/"));
        return dialog;
    }

    QPoint Aim(Target target, CAddItemDialog* dialog) const {
        switch (target) {
            case Target::MainWindow:
                return Window_->List()->viewport()->mapToGlobal(QPoint(20, 20));
            case Target::Dialog:
                return dialog->mapToGlobal(QPoint(2, 2));  // the margin, outside every control
            case Target::DialogAddressField: {
                QWidget* field = dialog->Control(kUrl);
                return field->mapToGlobal(field->rect().center());
            }
        }
        return {};
    }

    static constexpr const char* kOrderUrl = "http://item.example/10000001/";
    QTemporaryDir Folder_;
    test::MarketSim Sim_;
    core::Endpoints Endpoints_;
    FixedClock Clock_;
    std::unique_ptr<CkiboroDlg> Window_;
    int ReadsFinished_ = 0;
};

TEST_P(AddDialogDropTest, TheDropIsTakenWhereTheRulesSay) {
    const DropCase& c = GetParam();
    StartWindow();
    CAddItemDialog* dialog = Open(c.dialog);
    ASSERT_EQ(dialog != nullptr, c.dialog != OpenDialog::None);
    const QString addressBefore = dialog ? static_cast<QLineEdit*>(dialog->Control(kUrl))->text() : QString();

    const QString link = c.link == Link::SimulatorPage ? ToQString(Sim_.Url("item", "/sim-shop/multi-item/"))
                                                       : QStringLiteral("https://example.org/page");
    EXPECT_EQ(DragAndDrop(DragData(c.format, link), Aim(c.target, dialog)), c.action);

    switch (c.outcome) {
        case Outcome::ReadInANewAddDialog:
        case Outcome::ReadInTheOpenDialog: {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ReadsFinished_ == 1; }, kReadTimeoutMs));
            CAddItemDialog* reader = Window_->OpenItemDialog();
            ASSERT_NE(reader, nullptr);
            if (c.outcome == Outcome::ReadInTheOpenDialog) {
                EXPECT_EQ(reader, dialog);
            }
            EXPECT_FALSE(reader->ChangeMode);
            // The dropped address replaces what the field held; it is not inserted into it.
            EXPECT_EQ(static_cast<QLineEdit*>(reader->Control(kUrl))->text(), link);
            EXPECT_EQ(static_cast<QComboBox*>(reader->Control(kItemName))->count(), 3);
            EXPECT_TRUE(reader->Control(kOk)->isEnabled());
            reader->reject();
            break;
        }
        case Outcome::NothingChanges:
            QCoreApplication::processEvents();  // a taken drop hands its address on through a queued call
            EXPECT_EQ(Window_->OpenItemDialog(), dialog);
            EXPECT_EQ(Window_->PendingUrl(), "");
            EXPECT_EQ(ReadsFinished_, 0);
            if (dialog) {
                EXPECT_FALSE(dialog->Reading());
                EXPECT_EQ(static_cast<QLineEdit*>(dialog->Control(kUrl))->text(), addressBefore);
                dialog->reject();
            }
            break;
    }
}

constexpr Qt::DropAction kTaken = Qt::CopyAction;
constexpr Qt::DropAction kRefused = Qt::IgnoreAction;

const DropCase kDropCases[] = {
    {"NoDialog_LinkOnTheMainWindow_OpensTheAddDialog", OpenDialog::None, Target::MainWindow, "text/uri-list",
     Link::SimulatorPage, kTaken, Outcome::ReadInANewAddDialog},
    {"AddDialog_LinkOnTheDialog_IsReadThere", OpenDialog::Add, Target::Dialog, "text/uri-list",
     Link::SimulatorPage, kTaken, Outcome::ReadInTheOpenDialog},
    {"AddDialog_MozUrlOnTheDialog_IsReadThere", OpenDialog::Add, Target::Dialog, "text/x-moz-url",
     Link::SimulatorPage, kTaken, Outcome::ReadInTheOpenDialog},
    {"AddDialog_PlainTextOnItsAddressField_ReplacesTheAddressAndIsRead", OpenDialog::Add,
     Target::DialogAddressField, "text/plain", Link::SimulatorPage, kTaken, Outcome::ReadInTheOpenDialog},
    {"AddDialog_LinkOnTheMainWindow_IsRefusedByThePlatform", OpenDialog::Add, Target::MainWindow,
     "text/uri-list", Link::SimulatorPage, kRefused, Outcome::NothingChanges},
    {"AddDialog_OtherSiteOnTheDialog_IsTakenAndIgnored", OpenDialog::Add, Target::Dialog, "text/plain",
     Link::OtherSite, kTaken, Outcome::NothingChanges},
    {"AddDialog_OtherSiteOnItsAddressField_LeavesTheField", OpenDialog::Add, Target::DialogAddressField,
     "text/plain", Link::OtherSite, kTaken, Outcome::NothingChanges},
    {"AddDialog_DataWithoutText_IsRefused", OpenDialog::Add, Target::Dialog, "image/png", Link::SimulatorPage,
     kRefused, Outcome::NothingChanges},
    {"ChangeDialog_LinkOnTheDialog_IsRefused", OpenDialog::Change, Target::Dialog, "text/uri-list",
     Link::SimulatorPage, kRefused, Outcome::NothingChanges},
    {"ChangeDialog_LinkOnTheMainWindow_IsRefusedByThePlatform", OpenDialog::Change, Target::MainWindow,
     "text/uri-list", Link::SimulatorPage, kRefused, Outcome::NothingChanges},
};

INSTANTIATE_TEST_SUITE_P(Drops, AddDialogDropTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kiboro

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The offscreen platform's drag does nothing at all. The minimal platform runs Qt's own simple
    // drag, whose moves and drop reach the windows through the platform's drag entry, the one a drag
    // from another program takes, and which refuses windows that a modal one blocks.
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    kiboro::browser::PrepareWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
