#include "host/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib::host {

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr qsizetype kLongestRequest = 64;
constexpr unsigned long kClaimPollMs = 50;

QString fallbackFolder()
{
    return QDir::tempPath() + QStringLiteral("/velmora-quib-%1").arg(getuid());
}

// Whether something listens at `socketPath` now.
bool answers(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(kConnectTimeoutMs);
}
} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/velmora-quib");
    return fallbackFolder() + QStringLiteral("/socket");
}

QString SingleInstance::privateFolderProblem(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QString unsafe =
        QStringLiteral("la carpeta %1 no es segura (no es tuya o es un enlace); bórrala o define XDG_RUNTIME_DIR")
            .arg(folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("no se pudo crear la carpeta %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            return unsafe;
        if ((info.st_mode & 077) == 0)
            return {};
        // Ours, but others could have put anything in it: it is made again, empty.
        if (!QDir(folder).removeRecursively())
            return unsafe;
    }
    return unsafe;
}

SingleInstance::Claim SingleInstance::claim(const QString& socketPath, const QString& request, QString* problem)
{
    const auto refuse = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return Claim::refused;
    };
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (folder == fallbackFolder())
        if (const QString why = privateFolderProblem(folder); !why.isEmpty())
            return refuse(why);
    const QByteArray lockPath = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (tell(socketPath, request))
            return Claim::handedOver;
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            return refuse(QStringLiteral("no se pudo abrir %1: %2")
                              .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(errno))));
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // An instance that took the socket without the lock (an older build) keeps it.
            if (tell(socketPath, request)) {
                ::close(lock);
                return Claim::handedOver;
            }
            // Every live instance holds the lock: whatever is left at the socket is dead. The lock
            // stays held (the descriptor open) until this process ends.
            QLocalServer::removeServer(socketPath);
            return Claim::first;
        }
        ::close(lock);
        // Another launch won and is starting: its socket answers in a moment.
        if (waited.elapsed() > kClaimWaitMs)
            return refuse(QStringLiteral("otro Quib está arrancando y no responde"));
        QThread::msleep(kClaimPollMs);
    }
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
    // A socket left behind by a crashed instance would block the name; a live one is not ours
    // to take.
    if (answers(socketPath_))
        return false;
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
