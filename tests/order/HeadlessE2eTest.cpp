// kiboro --headless as a process of its own against the simulator: event lines, the stored
// settings file, a clean stop on SIGTERM (also in the middle of an order), and one instance per
// settings file.

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "OrderE2eSupport.h"
#include "order/OrderScheduler.h"

namespace kiboro::test {
namespace {

const QString kKiboro = QStringLiteral(KIBORO_BINARY_DIR "/src/app/kiboro");

class Headless : public OrderE2eBase {
  protected:
    std::unique_ptr<QProcess> Start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KIBORO_TEST_NO_SANDBOX"), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        process->start(kKiboro,
                       {QStringLiteral("--headless"), QStringLiteral("--settings"),
                        QString::fromStdString(settingsPath_.string()), QStringLiteral("--endpoints"),
                        QString::fromStdString(sim_.EndpointsPath().string())});
        return process;
    }

    // Collects the process's stderr until it holds text (or the process ends, or a minute passes).
    static bool WaitForLine(QProcess& process, QByteArray& seen, const char* text) {
        QEventLoop loop;
        const auto read = [&] {
            seen += process.readAllStandardError();
            if (seen.contains(text)) loop.quit();
        };
        const auto c1 = QObject::connect(&process, &QProcess::readyReadStandardError, read);
        const auto c2 = QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        seen += process.readAllStandardError();
        if (!seen.contains(text) && process.state() != QProcess::NotRunning) loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        seen += process.readAllStandardError();
        return seen.contains(text);
    }

    static int Stop(QProcess& process, QByteArray& seen) {
        process.terminate();  // SIGTERM
        EXPECT_TRUE(process.waitForFinished(60'000));
        seen += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }
};

TEST_F(Headless, OrdersStoresTheResultAndKeepsEveryOtherValue) {
    table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 3, 4));
    OrderItem later = Order("item", "/sim-shop/option-item/", "10000001", 3600);
    later.OptionCount = 2;
    later.Options[0] = ItemOption{"select", "size", "M", {}, {}};
    later.Options[1] = ItemOption{"radio", "color", Sjis("白"), {}, {}};
    later.Status = Sjis("メモ");
    table_.AddItem(later);
    settings_.TopFlg = 1;
    settings_.MainRect = Rect{11, 22, 333, 444};
    settings_.OrderWindowRect = Rect{55, 66, 777, 888};
    settings_.ColumnWidths = {101, 202, 33, 404};
    WriteSettings();

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "result:")) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    const std::string out = seen.toStdString();
    for (const char* line :
         {"order due: slot 1, ID 10000002", "order window started at http://affiliate.localhost",
          "page state 2 (basket)", "page state 4 (delivery and payment)", "page state 6 (completion)",
          "result: slot 1, ID 10000002: success", "stopping on SIGTERM"}) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << out;
    }
    EXPECT_EQ(out.find("test-pass"), std::string::npos) << "the password was printed";
    ASSERT_EQ(sim_.Commits().size(), 1u);
    EXPECT_EQ(sim_.Commits()[0].TextOf("units"), "4");

    AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(LoadSettings(settingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, order::OrderScheduler::ResultStatus(0));
    const OrderItem& kept = storedTable.Item(1);
    EXPECT_EQ(kept.Status, later.Status);
    EXPECT_EQ(kept.OrderTime, later.OrderTime);
    ASSERT_EQ(kept.OptionCount, 2);
    EXPECT_EQ(kept.Options[1].Value, Sjis("白"));
    EXPECT_EQ(stored.UserID, "test-user");
    EXPECT_EQ(stored.Password, "test-pass");
    EXPECT_EQ(stored.TopFlg, 1);
    EXPECT_EQ(stored.UseQuickOrder, 0);
    EXPECT_EQ(stored.MainRect, settings_.MainRect);
    EXPECT_EQ(stored.OrderWindowRect, settings_.OrderWindowRect);
    EXPECT_EQ(stored.ColumnWidths, settings_.ColumnWidths);
}

TEST_F(Headless, SigtermDuringAnOrderEndsItAsAStoredFailure) {
    table_.AddItem(Order("item", "/sim-shop/units-item/", "10000002", 20));
    WriteSettings();

    auto process = Start();
    QByteArray seen;
    ASSERT_TRUE(WaitForLine(*process, seen, "order window started")) << seen.toStdString();
    EXPECT_EQ(Stop(*process, seen), 0);

    EXPECT_NE(seen.indexOf("result: slot 1, ID 10000002: failure"), -1) << seen.toStdString();
    EXPECT_TRUE(BasketForms().empty());
    EXPECT_TRUE(sim_.Commits().empty());
    AppSettings stored;
    OrderTable storedTable;
    ASSERT_FALSE(LoadSettings(settingsPath_, stored, storedTable).has_value());
    EXPECT_EQ(storedTable.Item(0).Status, order::OrderScheduler::ResultStatus(1));
}

TEST_F(Headless, SecondInstanceOnTheSameSettingsFileRefuses) {
    WriteSettings();
    auto first = Start();
    QByteArray firstSeen;
    ASSERT_TRUE(WaitForLine(*first, firstSeen, "headless on")) << firstSeen.toStdString();

    auto second = Start();
    ASSERT_TRUE(second->waitForFinished(60'000));
    EXPECT_EQ(second->exitCode(), 1);
    const std::string refusal = second->readAllStandardError().toStdString();
    EXPECT_NE(refusal.find("Another kiboro is already running"), std::string::npos) << refusal;
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << "one sentence: " << refusal;

    EXPECT_EQ(Stop(*first, firstSeen), 0);
}

}  // namespace
}  // namespace kiboro::test
