// The desktop application's look at the session bus before its window starts (KiboroApp).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>

#include "PrivateBus.h"
#include "dialogs/DesktopBus.h"

namespace kiboro {
namespace {

// The desktop application's start: Qt connects to the session bus by itself, without a bound, so a
// bus whose daemon hangs is taken away before Qt gets to it; one that answers stays. (libdbus reads
// the session bus's address once per process: only the hung bus is connected to by Qt here.)
TEST(SessionBusAtTheStartTest, OnlyABusThatAnswersStaysForTheToolkit) {
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    test::PrivateBus live;
    ASSERT_EQ(live.Start(), "");
    qputenv("DBUS_SESSION_BUS_ADDRESS", live.Address().toUtf8());
    WithholdSessionBusUnlessItAnswers(DesktopBus(DesktopBus::Kind::Session));
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), live.Address().toUtf8());

    test::SilentBus hung;
    ASSERT_EQ(hung.Error(), "");
    qputenv("DBUS_SESSION_BUS_ADDRESS", hung.Address().toUtf8());
    WithholdSessionBusUnlessItAnswers(DesktopBus(DesktopBus::Kind::Session));
    // Qt's own connection to the session bus, as its notification area makes it: refused at once,
    // where the hung bus would hold it for ever.
    EXPECT_FALSE(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("toolkit")).isConnected());
    QDBusConnection::disconnectFromBus(QStringLiteral("toolkit"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", before);
}

}  // namespace
}  // namespace kiboro
