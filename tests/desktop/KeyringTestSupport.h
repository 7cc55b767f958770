#pragma once
// A real keyring for tests, apart from the user's: GNOME Keyring's daemon on the test process's own
// session bus (StartSessionBusForThisProcess), with its home, data and runtime folders in a
// temporary folder.
//
// The bus starts no service on demand (the usual session configuration would start the keyring
// daemon with the environment of whoever asked, the user's home included), so the Secret Service
// is on it exactly while a test runs the daemon.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace kiboro::test {

class TestKeyring {
  public:
    // Whether GNOME Keyring's daemon is installed; the keyring tests skip without it.
    static bool Installed();

    TestKeyring();
    ~TestKeyring();  // stops the daemon
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    // Starts the daemon with its login keyring unlocked (made at the first start, kept in the
    // temporary folder across restarts) and waits until the Secret Service offers it as its default
    // collection. An empty text on success, else why not.
    std::string Start();
    // Stops the daemon and waits until its name has left the bus.
    std::string Stop();
    // Locks the default collection through the Secret Service's Lock method.
    std::string Lock();

    // The password stored under service "kiboro" and account, as secret-tool reads it (UTF-8);
    // none when there is no such entry.
    std::optional<std::string> Lookup(const QString& account) const;

  private:
    QTemporaryDir Home_;
    QProcess Daemon_;
};

}  // namespace kiboro::test
