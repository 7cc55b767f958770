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
        ASSERT_TRUE(folder_.isValid());
        settingsPath_ = std::filesystem::path(folder_.path().toStdString()) / "kiboro.dat";
        TakeAnsweredMessages();
    }
    void TearDown() override {
        window_.reset();
        TakeAnsweredMessages();
    }

    // The running instance: its lock, its window (minimized at start) and its listener.
    void StartFirstInstance() {
        ASSERT_FALSE(FirstLock_.Acquire(settingsPath_));
        {
            std::ofstream out(settingsPath_, std::ios::binary);
            out << "[Setting]\r\nAgree=1\r\nUserID=someone\r\nMinimize=1\r\n";
        }
        DesktopContext context;
        context.SettingsPath = settingsPath_;
        context.endpoints = DefaultEndpoints();
        context.orderWindow.endpoints = context.endpoints;
        context.clock = &clock_;
        window_ = std::make_unique<CkiboroDlg>(context);
        ASSERT_TRUE(window_->Start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isMinimized(); }));
        ASSERT_TRUE(Activation_.Listen(settingsPath_));
        CkiboroApp::ComeForwardWhenAsked(Activation_, *window_);
    }

    // A second start as the program makes it, up to the point where Qt is up.
    StartRefusal SecondStart(const std::filesystem::path& settings) const {
        const Result<ProgramStart, StartRefusal> second =
            PrepareProgramStart({"--settings", settings.string()});
        EXPECT_FALSE(second);
        return second ? StartRefusal{0, "", false, {}} : second.error();
    }

    QTemporaryDir folder_;
    std::filesystem::path settingsPath_;
    SystemClock clock_;
    InstanceLock FirstLock_;
    InstanceActivation Activation_;
    std::unique_ptr<CkiboroDlg> window_;
};

TEST_F(SecondInstanceTest, IsRefusedInAMessageBoxAndBringsTheRunningWindowForward) {
    StartFirstInstance();
    QSignalSpy asked(&Activation_, &InstanceActivation::Requested);

    const StartRefusal refusal = SecondStart(settingsPath_);
    EXPECT_TRUE(refusal.locked);
    SetNextAnswer(MessageButton::Ok);
    EXPECT_EQ(CkiboroApp::ShowStartRefusal(refusal), 1);

    const std::vector<AnsweredMessage> told = TakeAnsweredMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].question);
    EXPECT_EQ(told[0].caption, ToQString(std::string(order::kAppTitle)));
    EXPECT_TRUE(
        told[0].text.contains(QStringLiteral("Another kiboro is already running on the settings file ") +
                              QString::fromStdString(settingsPath_.string())))
        << told[0].text.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isVisible() && !window_->isMinimized(); }));
}

TEST_F(SecondInstanceTest, WithNoWindowListeningTheRefusalIsStillShown) {
    // A headless instance holds the lock and listens for no one.
    ASSERT_FALSE(FirstLock_.Acquire(settingsPath_));
    const StartRefusal refusal = SecondStart(settingsPath_);
    EXPECT_FALSE(InstanceActivation::Request(settingsPath_));
    SetNextAnswer(MessageButton::Ok);
    EXPECT_EQ(CkiboroApp::ShowStartRefusal(refusal), 1);
    ASSERT_EQ(TakeAnsweredMessages().size(), 1u);
}

TEST_F(SecondInstanceTest, OnlyAStartOnTheSameSettingsFileReachesTheWindow) {
    StartFirstInstance();
    QSignalSpy asked(&Activation_, &InstanceActivation::Requested);
    const std::filesystem::path other = settingsPath_.parent_path() / "other.dat";
    EXPECT_FALSE(InstanceActivation::Request(other));

    const std::filesystem::path sameFile = settingsPath_.parent_path() / "." / "sub" / ".." / "kiboro.dat";
    std::filesystem::create_directory(settingsPath_.parent_path() / "sub");
    EXPECT_EQ(InstanceActivation::ServerName(sameFile), InstanceActivation::ServerName(settingsPath_));
    EXPECT_NE(InstanceActivation::ServerName(other), InstanceActivation::ServerName(settingsPath_));
    EXPECT_TRUE(InstanceActivation::Request(sameFile));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isMinimized(); }));
}

}  // namespace
}  // namespace kiboro
