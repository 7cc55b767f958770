#include "desktop/InstanceActivation.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace kiboro {

namespace {

const QByteArray kRequest = QByteArrayLiteral("activate\n");
constexpr int kRequestTimeoutMs = 1000;

}  // namespace

InstanceActivation::InstanceActivation(QObject* parent) : QObject(parent) {}

InstanceActivation::~InstanceActivation() = default;

QString InstanceActivation::ServerName(const std::filesystem::path& settingsFile) {
    std::error_code error;
    std::filesystem::path file = std::filesystem::weakly_canonical(settingsFile, error);
    if (error) file = std::filesystem::absolute(settingsFile, error).lexically_normal();
    // A short name without the path's characters; the platform puts it where sockets belong.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(file.string()), QCryptographicHash::Sha256);
    return QStringLiteral("kiboro-") + QString::fromLatin1(digest.toHex().left(32));
}

bool InstanceActivation::Listen(const std::filesystem::path& settingsFile) {
    const QString name = ServerName(settingsFile);
    Server_ = new QLocalServer(this);
    // Only this user may ask.
    Server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The instance lock is held: a socket of this name is a crashed instance's.
    QLocalServer::removeServer(name);
    if (!Server_->listen(name)) return false;
    connect(Server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = Server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    // A request is one short line; anything longer is not one.
                    if (socket->bytesAvailable() > kRequest.size()) socket->abort();
                    return;
                }
                const bool asked = socket->readLine(kRequest.size() + 1) == kRequest;
                socket->disconnectFromServer();
                if (asked) emit Requested();
            });
        }
    });
    return true;
}

bool InstanceActivation::Request(const std::filesystem::path& settingsFile) {
    QLocalSocket socket;
    socket.connectToServer(ServerName(settingsFile));
    if (!socket.waitForConnected(kRequestTimeoutMs)) return false;
    socket.write(kRequest);
    socket.waitForBytesWritten(kRequestTimeoutMs);
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

}  // namespace kiboro
