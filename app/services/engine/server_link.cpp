/*
 * Builds links to the local engine or to the user's own server, and turns either into network
 * requests. Both factories leave the root without "/v1", because request() appends a path that
 * brings its own.
 */
#include "app/services/engine/server_link.h"

#include "app/services/engine/server_check.h"

#include <QUrl>

namespace quib {

ServerLink ServerLink::local(int port, QByteArray key)
{
    ServerLink link;
    link.root = QStringLiteral("http://127.0.0.1:%1").arg(port);
    link.key = std::move(key);
    return link;
}

std::optional<ServerLink> ServerLink::ownServer(const OwnServer& server, const QString& key)
{
    const QString base = serverBaseUrl(server.address);
    if (base.isEmpty())
        return std::nullopt;
    ServerLink link;
    link.root = base.chopped(3); // without "/v1"
    link.key = key.trimmed().toUtf8();
    link.model = server.model.trimmed();
    // Lower case, the form in which ServerCheck hands fingerprints out.
    link.trustedFingerprint = server.trustedFingerprint.trimmed().toLower();
    link.own = true;
    return link;
}

QNetworkRequest ServerLink::request(const QString& path) const
{
    QNetworkRequest request(QUrl(root + path));
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key);
    // A redirect could carry the key elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QString ServerLink::hostText() const
{
    const QUrl url(root);
    // QUrl gives -1 when the address names no port, and then the host stands alone.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

} // namespace quib
