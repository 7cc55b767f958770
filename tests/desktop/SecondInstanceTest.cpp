// A second desktop start on a settings file that a running instance holds: the refusal in a message
// box, and the running instance's window brought forward over the local socket. Both instances live
// in this process here; the lock and the socket between them are the real ones.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>

#include "core/Clock.h"
#include "core/OrderScheduler.h"
#include "desktop/InstanceActivation.h"
#include "desktop/KiboroApp.h"
#include "desktop/KiboroDlg.h"
#include "dialogs/MessageBox.h"
#include "qt/QtText.h"

namespace kiboro {
namespace {

class SecondInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Folder_.isValid());
        SettingsPath_ = std::filesystem::path(Folder_.path().toStdString()) / "kiboro.dat";
        TakeAnsweredMessages();
    }
    void TearDown() override {
        Window_.reset();
        TakeAnsweredMessages();
    }

    // The running instance: its lock, its window (minimized at start) and its listener.
    void StartFirstInstance() {
        ASSERT_FALSE(FirstLock_.Acquire(SettingsPath_));
        {
            std::ofstream out(SettingsPath_, std::ios::binary);
            out << "[Setting]\r\nAgree=1\r\nUserID=someone\r\nMinimize=1\r\n";
        }
        DesktopContext context;
        context.SettingsPath = SettingsPath_;
        context.endpoints = core::DefaultEndpoints();
        context.orderWindow.endpoints = context.endpoints;
        context.clock = &Clock_;
        Window_ = std::make_unique<CkiboroDlg>(context);
        ASSERT_TRUE(Window_->Start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window_->isMinimized(); }));
        ASSERT_TRUE(Activation_.Listen(SettingsPath_));
        CkiboroApp::ComeForwardWhenAsked(Activation_, *Window_);
    }

    // A second start as the program makes it, up to the point where Qt is up.
    cli::CommandFailure SecondStart(const std::filesystem::path& settings) const {
        const core::Result<cli::CommandStart, cli::CommandFailure> second =
            CkiboroApp::Start({"--settings", settings.string()});
        EXPECT_FALSE(second);
        return second ? cli::CommandFailure{} : second.error();
    }

    QTemporaryDir Folder_;
    std::filesystem::path SettingsPath_;
    core::SystemClock Clock_;
    InstanceLock FirstLock_;
    InstanceActivation Activation_;
    std::unique_ptr<CkiboroDlg> Window_;
};

TEST_F(SecondInstanceTest, IsRefusedInAMessageBoxAndBringsTheRunningWindowForward) {
    StartFirstInstance();
    QSignalSpy asked(&Activation_, &InstanceActivation::Requested);

    const cli::CommandFailure refusal = SecondStart(SettingsPath_);
    EXPECT_EQ(refusal.kind, cli::CommandFailure::Kind::Locked);
    SetNextAnswer(MessageButton::Ok);
    EXPECT_EQ(CkiboroApp::ShowStartRefusal(refusal), 1);

    const std::vector<AnsweredMessage> told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].question);
    EXPECT_EQ(told[0].caption, ToQString(std::string(core::kAppTitle)));
    EXPECT_TRUE(
        told[0].text.contains(QStringLiteral("Another kiboro is already running on the settings file ") +
                              QString::fromStdString(SettingsPath_.string())))
        << told[0].text.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window_->isVisible() && !Window_->isMinimized(); }));
}

TEST_F(SecondInstanceTest, WithNoWindowListeningTheRefusalIsStillShown) {
    // A headless instance holds the lock and listens for no one.
    ASSERT_FALSE(FirstLock_.Acquire(SettingsPath_));
    const cli::CommandFailure refusal = SecondStart(SettingsPath_);
    EXPECT_FALSE(InstanceActivation::Request(SettingsPath_));
    SetNextAnswer(MessageButton::Ok);
    EXPECT_EQ(CkiboroApp::ShowStartRefusal(refusal), 1);
    ASSERT_EQ(TakeAnsweredMessages().size(), 1u);
}

TEST_F(SecondInstanceTest, OnlyAStartOnTheSameSettingsFileReachesTheWindow) {
    StartFirstInstance();
    QSignalSpy asked(&Activation_, &InstanceActivation::Requested);
    const std::filesystem::path other = SettingsPath_.parent_path() / "other.dat";
    EXPECT_FALSE(InstanceActivation::Request(other));

    const std::filesystem::path sameFile = SettingsPath_.parent_path() / "." / "sub" / ".." / "kiboro.dat";
    std::filesystem::create_directory(SettingsPath_.parent_path() / "sub");
    EXPECT_EQ(InstanceActivation::ServerName(sameFile), InstanceActivation::ServerName(SettingsPath_));
    EXPECT_NE(InstanceActivation::ServerName(other), InstanceActivation::ServerName(SettingsPath_));
    EXPECT_TRUE(InstanceActivation::Request(sameFile));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window_->isMinimized(); }));
}

}  // namespace
}  // namespace kiboro
