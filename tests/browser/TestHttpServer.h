#pragma once
// A small HTTP/1.1 server on the loopback address for the browser tests: serves the fixture pages,
// answers a few fixed paths and records every request it receives.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <vector>

namespace kiboro::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                      // path and query
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

class TestHttpServer final : public QObject {
    Q_OBJECT

  public:
    // Serves the files of pagesDir under "/". Besides: "/missing" answers 404 with a page,
    // "/redirect" answers 302 to "/form.html", "/submit", "/commit" and every POST answer a small
    // page.
    explicit TestHttpServer(QString pagesDir, QObject* parent = nullptr);

    bool Listen();
    QByteArray Url(const QByteArray& target) const;  // "http://127.0.0.1:port" + target

    const std::vector<HttpRequest>& Requests() const { return Requests_; }
    const HttpRequest* FindRequest(const QByteArray& path) const;  // last request with this path

  signals:
    void requestReceived(const QByteArray& target);

  private:
    void OnConnection();
    void Answer(QTcpSocket* socket, const HttpRequest& request);

    QTcpServer Server_;
    QString PagesDir_;
    std::vector<HttpRequest> Requests_;
};

}  // namespace kiboro::test
