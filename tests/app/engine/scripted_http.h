/*
 * Accepts connections on a free loopback port, gathers each one's bytes until a request is
 * complete, records it, asks the script for a response and writes it back. The work happens in Qt
 * signal handlers, so nothing is answered unless the test runs the event loop. A request is
 * recorded before the script sees it, so one left without an answer is still in requests().
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <vector>

namespace quib::test {

// A loopback HTTP server in the test's own event loop that answers each request as the test
// scripts it, and keeps what it was asked.
class ScriptedHttp {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    // A status of 0: no answer at all, the connection left open.
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    using Script = std::function<Response(const Request&)>;

    explicit ScriptedHttp(Script script) : script_(std::move(script))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }
    int port() const { return server_.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const std::vector<Request>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket)
    {
        // One buffer per connection, shared by both handlers below and freed when the socket
        // disconnects.
        auto* pending = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, pending] {
            delete pending;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            *pending += socket->readAll();
            // A request may arrive in several pieces; until the blank line is there, the bytes
            // wait for the next readyRead.
            const qsizetype end = pending->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = pending->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Splits at the first colon, so a value such as a host with its port stays whole.
                // The trimming also removes the "\r" left by splitting at "\n".
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // Headers ending at 100 with a length of 20 need 124 bytes, 4 being the blank line.
            // Without a Content-Length the body is empty.
            if (pending->size() < end + 4 + length)
                return;
            request.body = pending->mid(end + 4, length);
            pending->clear();
            requests_.push_back(request);
            const Response response = script_(request);
            if (!response.status)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) +
                             " X\r\nContent-Type: " + response.contentType +
                             "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + response.body;
            socket->write(out);
            // Qt sends what is still waiting to be written before it closes the socket.
            socket->disconnectFromHost();
        });
    }

    Script script_;
    QTcpServer server_;
    std::vector<Request> requests_;
};

} // namespace quib::test
