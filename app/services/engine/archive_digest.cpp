/*
 * Supplies SHA-256 digests for engine archives: from a built-in table, from a file on disk, or
 * from the listing of a GitHub release. The computed and the published digest both come out as
 * lower-case hexadecimal, so they can be compared as plain strings. An unreadable file throws,
 * whereas a published digest that cannot be had is an empty result, which leaves the decision to
 * the caller.
 */
#include "app/services/engine/archive_digest.h"

#include "app/services/engine/reply_wait.h"
#include "app/services/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace quib {

namespace {

constexpr Millis kReleaseApiLimit{30000};

// Upper-case digits do not match, so callers lower the text first.
bool isSha256Hex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

const std::map<QString, QString>& pinnedArchiveDigests()
{
    // Filled in when a build's archives have been checked by hand; until then the digests the
    // release itself publishes are used.
    static const std::map<QString, QString> pinned;
    return pinned;
}

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData() reads to the end of the file and returns false when it could not, so a partly read
    // file never yields a digest.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw QuibError(QStringLiteral("No se pudo leer %1: %2").arg(path, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<std::optional<QString>> publishedDigest(Clock& clock, QString releaseApi, QString tag,
                                                    QString assetName)
{
    // Declared before the reply so that it is destroyed after it. The strings are taken by value
    // because they have to outlive the suspension below; the clock is a reference and must be kept
    // alive by the caller.
    QNetworkAccessManager http;
    QNetworkRequest request(
        QUrl(releaseApi + QStringLiteral("/repos/ggml-org/llama.cpp/releases/tags/") + tag));
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("User-Agent", "VelmoraQuib");
    ReplyPtr reply(http.get(request));
    const bool inTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock,
                                           kReleaseApiLimit);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status attribute is missing and toInt() gives 0, which ends here
    // as well.
    if (!inTime || status != 200)
        co_return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is not an object and fails
    // the next check.
    const auto release = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    if (!release.is_object() || !release.contains("assets") || !release["assets"].is_array())
        co_return std::nullopt;
    for (const auto& asset : release["assets"]) {
        // A missing name becomes null, which equals no string, so such an asset is skipped instead
        // of throwing.
        if (!asset.is_object() || asset.value("name", nlohmann::json()) != assetName.toStdString())
            continue;
        const auto digest = asset.value("digest", nlohmann::json());
        if (!digest.is_string())
            co_return std::nullopt;
        const QString text = QString::fromStdString(digest.get<std::string>());
        if (!text.startsWith(QStringLiteral("sha256:")))
            co_return std::nullopt;
        // 7 is the length of "sha256:".
        const QString hex = text.mid(7).toLower();
        co_return isSha256Hex(hex) ? std::optional<QString>(hex) : std::nullopt;
    }
    co_return std::nullopt;
}

} // namespace quib
