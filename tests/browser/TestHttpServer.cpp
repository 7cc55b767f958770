/*
 * Turns each TCP connection into one recorded and answered request. OnConnection gathers bytes
 * until ParseRequest finds a whole request, which then goes into Requests_, to Answer and out as a
 * signal. Tests read the record back through FindRequest. Listen has to succeed before Url gives a
 * usable address, because the port is known only then.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QTcpSocket>

namespace kiboro::test {

namespace {

// Parses one complete request from buffer; false while the request is still incomplete.
bool ParseRequest(const QByteArray& buffer, HttpRequest& request) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A request without the header counts as having no body. With the head ending at byte 40 and a
    // length of 20, a buffer of 60 bytes holds 60 - 40 - 4 = 16 body bytes, so parsing waits for
    // more.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - headEnd - 4 < length) return false;
    request.body = buffer.mid(headEnd + 4, length);
    return true;
}

// Each line in extraHeaders must bring its own "\r\n", since the blank line that ends the head
// follows directly.
QByteArray Response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                    const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

}  // namespace

TestHttpServer::TestHttpServer(QString pagesDir, QObject* parent)
    : QObject(parent), PagesDir_(std::move(pagesDir)) {
    connect(&Server_, &QTcpServer::newConnection, this, &TestHttpServer::OnConnection);
}

// No port is given, so the system picks a free one.
bool TestHttpServer::Listen() { return Server_.listen(QHostAddress::LocalHost); }

QByteArray TestHttpServer::Url(const QByteArray& target) const {
    return "http://127.0.0.1:" + QByteArray::number(Server_.serverPort()) + target;
}

const HttpRequest* TestHttpServer::FindRequest(const QByteArray& path) const {
    // Searches from the newest request back. "/form.html" matches "/form.html?again" but not
    // "/form.html2". The pointer leads into Requests_ and holds only until the next request is
    // recorded.
    for (auto it = Requests_.rbegin(); it != Requests_.rend(); ++it) {
        if (it->target == path || it->target.startsWith(path + '?')) return &*it;
    }
    return nullptr;
}

void TestHttpServer::OnConnection() {
    while (QTcpSocket* socket = Server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may arrive in several pieces, so the unfinished part is kept as a property
            // of its socket.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            HttpRequest request;
            if (!ParseRequest(buffer, request)) {
                socket->setProperty("buffer", buffer);
                return;
            }
            socket->setProperty("buffer", QByteArray());
            // Recorded before the signal goes out, so a waiter woken by it already finds the
            // request.
            Requests_.push_back(request);
            Answer(socket, request);
            emit requestReceived(request.target);
        });
    }
}

void TestHttpServer::Answer(QTcpSocket* socket, const HttpRequest& request) {
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    QByteArray response;
    if (path == "/missing") {
        response = Response(404, "Not Found", "text/html", "<html><body><span>not here</span></body></html>");
    } else if (path == "/redirect") {
        response = Response(302, "Found", "text/html", "", "Location: /form.html\r\n");
    } else if (request.method == "POST" || path == "/submit" || path == "/commit") {
        response = Response(200, "OK", "text/html; charset=UTF-8",
                            "<html><body><span>received</span></body></html>");
    } else {
        QFile file(PagesDir_ + QString::fromLatin1(path));
        if (!path.contains("..") && file.open(QIODevice::ReadOnly)) {
            response = Response(200, "OK", "text/html", file.readAll());
        } else {
            response = Response(404, "Not Found", "text/plain", "no such file");
        }
    }
    socket->write(response);
    // Closes only after the pending response bytes are written.
    socket->disconnectFromHost();
}

}  // namespace kiboro::test
