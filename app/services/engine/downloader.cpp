#include "app/services/engine/downloader.h"

#include "app/services/engine/reply_wait.h"
#include "app/services/engine/run_tool.h"
#include "app/services/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QStorageInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace quib {

namespace {

constexpr int kMaxRequests = 6;           // the first one and five redirects
constexpr qint64 kReportEveryMs = 400;
constexpr qint64 kReadBufferBytes = 4 << 20;  // bounds what the network layer holds for us
constexpr qint64 kChunkBytes = 1 << 20;

const QString kStalled = QStringLiteral("El servidor dejó de responder");

// Hears of a cancel while the download waits, and ends the wait at once.
class CancelWatch {
public:
    CancelWatch(const std::shared_ptr<const CancelToken>& token, const ReplyPtr& reply) : token_(token)
    {
        if (token_)
            token_->whenCancelled([&reply] {
                if (reply)
                    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
            });
    }
    ~CancelWatch()
    {
        if (token_)
            token_->whenCancelled({});
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // Throws DownloadCancelled once the token is cancelled.
    void check(QNetworkReply* reply) const
    {
        if (!token_ || !token_->cancelled())
            return;
        if (reply)
            reply->abort();
        throw DownloadCancelled();
    }

private:
    std::shared_ptr<const CancelToken> token_;
};

void moveIntoPlace(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), error);
    if (error)
        throw QuibError(QStringLiteral("No se pudo mover %1 a %2: %3")
                            .arg(from, to, QString::fromLocal8Bit(error.message())));
}

// Throws DiskFull when the folder's file system has less than `bytes` free; `neededBytes` is
// what the user is told to free (`bytes` when not given).
void ensureRoom(const QString& folder, qint64 bytes, qint64 neededBytes = 0)
{
    if (bytes <= 0)
        return;
    const QStorageInfo volume(folder);
    const qint64 free = volume.bytesAvailable();
    if (!volume.isValid() || free < 0 || free >= bytes)
        return;
    throw DiskFull(QStringLiteral("No queda espacio en %1: hacen falta %2 bytes y hay %3")
                       .arg(folder).arg(bytes).arg(free),
                   neededBytes > 0 ? neededBytes : bytes);
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// https anywhere; http only on loopback, and only when the download began there.
void ensureSafeAddress(const QUrl& address, const QUrl& first)
{
    const bool secure = address.scheme() == QLatin1String("https");
    const bool local = address.scheme() == QLatin1String("http") && isLoopback(address) &&
                       first.scheme() == QLatin1String("http") && isLoopback(first);
    if (!secure && !local)
        throw QuibError(QStringLiteral("La descarga se desvió a una dirección no segura: ") +
                        address.toString(QUrl::RemoveUserInfo));
}

QCoro::Task<> ensureDigest(QString path, QString expected)
{
    const QString program = QStringLiteral("sha256sum");
    const QStringList arguments{QStringLiteral("--"), path};
    const QString failure = QStringLiteral("No se pudo comprobar la descarga: ");
    const QString output = co_await runTool(program, arguments, failure, Failure::general);
    if (output.section(QLatin1Char(' '), 0, 0) == expected)
        co_return;
    QFile::remove(path);
    throw QuibError(QStringLiteral("La descarga llegó dañada"), Failure::corrupt);
}

std::optional<int> statusOf(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

} // namespace

QCoro::Task<> downloadFile(Clock& clock, QString url, QString destination, std::shared_ptr<const CancelToken> token,
                           std::function<void(const DlProgress&)> onProgress, std::optional<qint64> expectedSize,
                           QString expectedSha256)
{
    const auto report = [&](qint64 received, qint64 total, double speed) {
        if (onProgress)
            onProgress(DlProgress{received, total, speed});
    };

    const QFileInfo target(destination);
    if (!QDir().mkpath(target.absolutePath()))
        throw QuibError(QStringLiteral("No se pudo crear la carpeta ") + target.absolutePath());
    if (target.isFile() && (!expectedSize || target.size() == *expectedSize)) {
        report(target.size(), target.size(), 0);
        co_return;
    }

    // Declared before the reply, so the client outlives it and closes whatever the outcome.
    // Deleted through the event loop like the reply: a limit or a cancel ends the download
    // from inside the reply's own abort, and the client's replies go with it.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> http(new QNetworkAccessManager);
    ReplyPtr reply;
    const CancelWatch cancel(token, reply);
    const QString partPath = destination + QStringLiteral(".part");
    const QFileInfo partInfo(partPath);
    qint64 start = partInfo.isFile() ? partInfo.size() : 0;

    const QUrl first(url);
    QUrl current = first;
    int status = 0;
    for (int attempt = 0; attempt < kMaxRequests; ++attempt) {
        ensureSafeAddress(current, first);
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Compression would make the announced length disagree with the bytes written.
        request.setRawHeader("Accept-Encoding", "identity");
        // One long stream: HTTP/1.1 is where the read buffer limit holds memory flat.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (start > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(start) + '-');
        reply.reset(http->get(request));
        reply->setReadBufferSize(kReadBufferBytes);
        const bool headersInTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Headers, &clock, kStallLimit);
        cancel.check(reply.get());
        if (!headersInTime)
            throw QuibError(kStalled, Failure::noAnswer);
        const auto answered = statusOf(*reply);
        if (!answered)
            throw networkFailure(*reply);
        status = *answered;
        if (status < 300 || status > 399 || !reply->hasRawHeader("Location"))
            break;
        const QUrl next = current.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        const bool redirectInTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock, kStallLimit);
        cancel.check(reply.get());
        if (!redirectInTime)
            throw QuibError(kStalled, Failure::noAnswer);
        current = next;
    }

    if (status == 416) {
        reply.reset();
        moveIntoPlace(partPath, destination);
        if (!expectedSha256.isEmpty())
            co_await ensureDigest(destination, expectedSha256);
        co_return;
    }
    if (status == 200)
        start = 0;
    else if (status != 206)
        throw HttpException(QStringLiteral("Descarga fallida (HTTP %1)").arg(status), status);

    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = (announced.isValid() ? announced.toLongLong() : 0) + start;
    // A file that cannot fit is refused before a byte of it is written.
    ensureRoom(target.absolutePath(), total - start);
    QFile part(partPath);
    const QIODevice::OpenMode mode = start < 1 ? QIODevice::WriteOnly | QIODevice::Truncate
                                               : QIODevice::WriteOnly | QIODevice::Append;
    if (!part.open(mode | QIODevice::Unbuffered))
        throw QuibError(QStringLiteral("No se pudo escribir %1: %2").arg(partPath, part.errorString()));

    qint64 received = start;
    qint64 lastReportMs = clock.monotonicMs();
    qint64 lastReportBytes = start;
    double speed = 0;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        cancel.check(reply.get());
        if (reply->bytesAvailable() <= 0) {
            if (reply->isFinished())
                break;
            // A server that sends nothing for this long has stopped; a cancel ends the wait too.
            if (!co_await ReplyWait(reply.get(), ReplyWait::Until::Data, &clock, kStallLimit)) {
                cancel.check(reply.get());
                throw QuibError(kStalled, Failure::noAnswer);
            }
            continue;
        }
        const qint64 n = reply->read(chunk.data(), chunk.size());
        if (n <= 0)
            throw networkFailure(*reply);
        if (part.write(chunk.constData(), n) != n) {
            ensureRoom(target.absolutePath(), n, total > received ? total - received : 0);
            throw QuibError(QStringLiteral("No se pudo escribir %1: %2").arg(partPath, part.errorString()));
        }
        received += n;
        const qint64 nowMs = clock.monotonicMs();
        const qint64 elapsedMs = nowMs - lastReportMs;
        if (elapsedMs >= kReportEveryMs) {
            const double instant = double(received - lastReportBytes) * 1000.0 / double(elapsedMs);
            speed = speed == 0 ? instant : speed * 0.7 + instant * 0.3;
            report(received, total, speed);
            lastReportMs = nowMs;
            lastReportBytes = received;
        }
    }
    part.close();
    // The network layer reports a peer that hangs up before the announced end (with a FIN or a
    // reset alike) as a closed connection, though not always: the count decides too.
    const bool endedShort = reply->error() == QNetworkReply::RemoteHostClosedError
                            || (announced.isValid() && received < total);
    if (reply->error() != QNetworkReply::NoError && !endedShort)
        throw networkFailure(*reply);
    // Without an expected size, a body that ended before its announced length is incomplete
    // too: otherwise a cut archive would be moved into place as if whole.
    const bool complete = expectedSize ? received == *expectedSize || received == total
                                       : !endedShort;
    if (!complete)
        throw HttpException(QStringLiteral("Descarga incompleta"));
    reply.reset();
    moveIntoPlace(partPath, destination);
    if (!expectedSha256.isEmpty())
        co_await ensureDigest(destination, expectedSha256);
    report(received, total, speed);
}

} // namespace quib
