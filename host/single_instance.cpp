#include "host/single_instance.h"

#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace quib::host {

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr qsizetype kLongestRequest = 64;
} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/velmora-quib");
    return QDir::tempPath() + QStringLiteral("/velmora-quib-%1").arg(getuid());
}

SingleInstance::SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {}

// Blocking calls only: the later launch asks before it makes its QApplication (which would
// need a display), so there is no event loop yet.
bool SingleInstance::tell(const QString& socketPath, const QString& request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(request.toUtf8() + '\n');
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void(const QString&)> onRequest)
{
    // A socket left behind by a crashed instance would block the name.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this, onRequest] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [socket, onRequest] {
                while (socket->canReadLine()) {
                    const QString request = QString::fromUtf8(socket->readLine(kLongestRequest + 1)).trimmed();
                    if (!request.isEmpty())
                        onRequest(request);
                }
                // A launch says one short line; anything longer is not one of ours.
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return server_.listen(socketPath_);
}

} // namespace quib::host
