#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::host {

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr qsizetype kLongestRequest = 64;
constexpr int kRetryMs = 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/velmora-quib");
    return QDir::tempPath() + QStringLiteral("/velmora-quib-%1").arg(getuid());
}

SingleInstance::SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {}

// A plain socket rather than QLocalSocket: the later launch asks before it makes its
// QApplication, which would need a display. QLocalServer listens at exactly this path.
bool SingleInstance::tell(const QString& socketPath, const QString& request)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return false;

    const QDeadlineTimer deadline(kConnectTimeoutMs);
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        // EAGAIN: the instance has not taken its earlier callers yet. Anything else (no socket,
        // nobody listening on a stale one) means no instance runs.
        if (errno != EAGAIN || deadline.hasExpired())
            return false;
        ::poll(nullptr, 0, kRetryMs);
    }

    const QByteArray line = request.toUtf8() + '\n';
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(socket.get(), line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN || deadline.hasExpired())
            return false;
        pollfd writable{socket.get(), POLLOUT, 0};
        ::poll(&writable, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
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
