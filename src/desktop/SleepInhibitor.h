#pragma once
// Keeps the machine from going to sleep while an order waits or runs: a logind sleep inhibitor
// (org.freedesktop.login1.Manager.Inhibit with what "sleep", who "kiboro", mode "block") on the
// system bus, held as the file descriptor logind hands out and released by closing it as soon as
// no order waits: the last one ran, was deleted or its second passed. It is looked at again at each
// tick of the scheduler's clock and whenever the owner changes the table (Update).
//
// The bus is connected and the call made without waiting for either (DesktopBus): the order path
// never waits for the bus. Where logind cannot be reached
// (no system bus, no such service, a refusal, no answer in time) it goes on without, reports that
// once and asks no more. It cannot wake a machine that is already asleep, and it keeps no screen on.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include "core/Clock.h"
#include "core/OrderTable.h"
#include "dialogs/DesktopBus.h"
#include "order/QtScheduler.h"

namespace kiboro {

class SleepInhibitor final : public QObject {
    Q_OBJECT
  public:
    SleepInhibitor(const core::OrderTable& table, const core::Clock& clock,
                   const order::QtScheduler& scheduler, DesktopBus systemBus, QObject* parent = nullptr);

    // Asks for the inhibitor when an order waits or runs and none is held or asked for; closes it
    // when none does.
    void Update();

  signals:
    // logind could not be reached or refused, and why; said once, after which nothing is asked.
    void Unavailable(const QString& reason);

  private:
    void Request();
    void GiveUp(const QString& reason);

    const core::OrderTable& Table_;
    const core::Clock& Clock_;
    const order::QtScheduler& Scheduler_;
    DesktopBus Bus_;
    QDBusUnixFileDescriptor Lock_;  // valid while held; the last copy closes the descriptor
    bool Requesting_ = false;
    bool Unavailable_ = false;
};

}  // namespace kiboro
