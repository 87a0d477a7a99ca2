// What the address the user typed for their own server means.
#include "app/services/engine/server_check.h"

#include <QHostAddress>
#include <QUrl>

#include <utility>

namespace quib {

namespace {

// This machine, or a network of its own (RFC 1918, unique local and link-local addresses).
bool privateAddress(const QHostAddress& ip)
{
    if (ip.isLoopback() || ip.isLinkLocal() || ip.isUniqueLocalUnicast())
        return true;
    bool mapped = false;
    const quint32 v4 = ip.toIPv4Address(&mapped);
    if (!mapped)
        return false;
    const QHostAddress address(v4);
    for (const auto& [net, bits] :
         {std::pair{"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}, {"127.0.0.0", 8}, {"169.254.0.0", 16}})
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits))
            return true;
    return false;
}

} // namespace

QString serverBaseUrl(const QString& address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.endsWith(QLatin1String("/v1")))
        path += QStringLiteral("/v1");
    url.setScheme(scheme);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url.toString(QUrl::FullyEncoded);
}

bool crossesInternetUnencrypted(const QString& address)
{
    // A refused address has no scheme here and gives false, so false does not mean the address is
    // usable.
    const QUrl url(serverBaseUrl(address));
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    QHostAddress ip;
    if (ip.setAddress(host)) {
        return !privateAddress(ip);
    }
    // Names that only a local network resolves.
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
        host.endsWith(QLatin1String(".local")) || host.endsWith(QLatin1String(".lan")) ||
        !host.contains(QLatin1Char('.')))
        return false;
    // Names are not resolved, so a dotted name such as nas.example.org counts as internet even if
    // it leads to a private address.
    return true;
}

} // namespace quib
