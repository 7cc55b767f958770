// Outcome notifications: the notification service on a private bus receives each notice with its
// texts; without one, the fallback shows them.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PrivateBus.h"
#include "desktop/OrderNotifier.h"
#include "qt/QtText.h"

namespace kiboro {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// Notify takes its title as a std::string in the encoding FromQString produces, while the checks
// compare QStrings built by U from the same literal.
std::string Sjis(const char* utf8) { return FromQString(U(utf8)); }

TEST(OrderNotifierTest, EachNoticeReachesTheNotificationServiceWithItsTexts) {
    test::PrivateBus bus;
    ASSERT_EQ(bus.Start(), "");
    test::FakeNotificationService service;
    // The service is registered before the notifier is made and has a connection name of its own,
    // so the notices cross the private bus between two connections.
    ASSERT_EQ(service.Register(bus.Connect(QStringLiteral("fake-notifications"))), "");
    int fallbacks = 0;
    OrderNotifier notifier(bus.Connect(QStringLiteral("kiboro-session")),
                           [&](const QString&, const QString&) { ++fallbacks; });
    QSignalSpy unavailable(&notifier, &OrderNotifier::Unavailable);

    using enum core::NoticeOutcome;
    const struct {
        const char* name;
        core::NoticeOutcome outcome;
        // With a value the body gains a second line, as 0.4 gives +0.4 ms; with nullopt the body
        // is the outcome text alone.
        std::optional<double> submittedMs;
        const char* body;
        // Urgency levels of the desktop notification specification: 1 is normal, 2 is critical.
        uchar urgency;
    } cases[] = {
        {"success with the form's time", Succeeded, 0.4,
         "自動注文が成功しました\n注文の秒から +0.4 ms で送信", 1},
        {"failure", Failed, std::nullopt, "自動注文が失敗しました", 2},
        {"no account", NoAccount, std::nullopt,
         "楽天ユーザー情報が設定されていないため、注文を行いませんでした。", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps the calls of earlier cases, so arrival is judged by growth over this
        // count. The wait runs the event loop that delivers the call, and its ASSERT keeps back()
        // from reading an empty or outdated list.
        const qsizetype before = service.calls.size();
        notifier.Notify(Sjis("商品 A"), c.outcome, c.submittedMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() > before; }, 10000));
        const test::FakeNotificationService::Call& call = service.calls.back();
        EXPECT_EQ(call.appName, QStringLiteral("kiboro"));
        // Zero replaces no earlier notification, so each notice stands by itself.
        EXPECT_EQ(call.replacesId, 0u);
        EXPECT_EQ(call.appIcon, QStringLiteral("kiboro"));
        EXPECT_EQ(call.summary, U("商品 A"));
        EXPECT_EQ(call.body, U(c.body));
        EXPECT_TRUE(call.actions.isEmpty());
        EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).value<uchar>(), c.urgency);
        EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kiboro"));
        // -1 leaves the expiry time to the notification service.
        EXPECT_EQ(call.expireTimeout, -1);
    }
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(unavailable.count(), 0);
}

TEST(OrderNotifierTest, WithoutANotificationServiceTheFallbackShowsEachNoticeAndTheFirstIsReported) {
    test::PrivateBus bus;
    ASSERT_EQ(bus.Start(), "");
    const struct {
        const char* name;
        // The first case holds a connection that was never opened; the second is a working bus on
        // which nothing has registered as the notification service.
        QDBusConnection sessionBus;
    } cases[] = {
        {"no session bus", QDBusConnection(QString())},
        {"no notification service on the bus", bus.Connect(QStringLiteral("kiboro-session"))},
    };
    // Each case has its own notifier and spy, so the single report is counted afresh. Two notices
    // are sent because one could not tell a report per notifier from a report per notice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QString, QString>> shown;
        OrderNotifier notifier(c.sessionBus, [&](const QString& title, const QString& body) {
            shown.emplace_back(title, body);
        });
        QSignalSpy unavailable(&notifier, &OrderNotifier::Unavailable);
        notifier.Notify(Sjis("商品 A"), core::NoticeOutcome::Succeeded, std::nullopt);
        notifier.Notify(Sjis("商品 B"), core::NoticeOutcome::Failed, std::nullopt);
        // Both entries must be there before shown[0] and shown[1] are read; their order must match
        // the order of the Notify calls.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 10000));
        EXPECT_EQ(shown[0], std::make_pair(U("商品 A"), U("自動注文が成功しました")));
        EXPECT_EQ(shown[1], std::make_pair(U("商品 B"), U("自動注文が失敗しました")));
        EXPECT_EQ(unavailable.count(), 1);
    }
}

}  // namespace
}  // namespace kiboro
