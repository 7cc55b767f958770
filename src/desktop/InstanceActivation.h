#pragma once
// Lets a second start on the same settings file bring the running desktop application to the
// front. The running instance listens on a local socket named after the settings file; the refused
// start connects and asks once. Nothing else is said, and nothing is answered.

#include <QObject>
#include <filesystem>

class QLocalServer;

namespace kiboro {

class InstanceActivation final : public QObject {
    Q_OBJECT
  public:
    explicit InstanceActivation(QObject* parent = nullptr);
    ~InstanceActivation() override;

    // Starts listening for settingsFile; call only while holding its instance lock (a socket left
    // by a crashed instance is then removed). False when the platform refuses the socket: a second
    // start then only shows its message.
    bool Listen(const std::filesystem::path& settingsFile);

    // Asks the instance listening for settingsFile to come to the front; false when none answered
    // within a second.
    static bool Request(const std::filesystem::path& settingsFile);

    // The socket's name for settingsFile: the same for every spelling of the file's path.
    static QString ServerName(const std::filesystem::path& settingsFile);

  signals:
    void Requested();

  private:
    QLocalServer* Server_ = nullptr;
};

}  // namespace kiboro
