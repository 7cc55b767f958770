#pragma once
// The desktop's D-Bus (the session bus for notifications and the keyring, the system bus for
// logind), reached without ever making the asking thread wait.
//
// Connecting to a bus blocks until its daemon has answered the handshake, and a daemon that hangs
// never does; QtDBus connects every bus on one thread of its own, so a single such bus would hold up
// every later connection and the end of the program too. So a standard bus is first tried with
// libdbus itself on a thread of its own, and handed to QtDBus only once its daemon has answered
// there. A bus that has not answered within kConnectLimit counts as none; its thread is left to end
// whenever the handshake does.
//
// A DesktopBus is a handle: copies share one connection attempt.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace kiboro {

class DesktopBus {
  public:
    enum class Kind { Session, System };

    // A live bus daemon answers in a few milliseconds; this leaves room for a loaded machine.
    static constexpr std::chrono::seconds kConnectLimit{5};

    // The standard bus of kind, as DBUS_SESSION_BUS_ADDRESS / DBUS_SYSTEM_BUS_ADDRESS name it (else
    // $XDG_RUNTIME_DIR/bus, never a launched one, and the system bus's usual socket), connected the
    // first time it is asked for.
    explicit DesktopBus(Kind kind);
    // A connection made already; one that is not connected stands for no bus (its last error says
    // why). Not explicit: wherever a bus is taken, a connection in hand will do.
    DesktopBus(const QDBusConnection& connection);

    // Hands ready the connected bus (failure empty), or one that is not connected and why not: at
    // once where that is known already, else later, on the thread the first handle was made on;
    // never once context has gone.
    using Ready = std::function<void(const QDBusConnection& bus, const QString& failure)>;
    void WhenReady(QObject* context, Ready ready) const;

  private:
    class State;
    std::shared_ptr<State> State_;
};

// For a toolkit that connects to the session bus by itself and waits for its daemon without a bound
// (Qt's notification area and menu bar on X11): waits until sessionBus has answered, at most
// kConnectLimit, and where it did not, points DBUS_SESSION_BUS_ADDRESS at no bus at all, so that
// every later connection, also of the processes started from here, fails at once. The one wait for
// a bus there is: call it at the start, before anything runs that could be held up.
void WithholdSessionBusUnlessItAnswers(const DesktopBus& sessionBus);

}  // namespace kiboro
