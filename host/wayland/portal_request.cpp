/*
 * Wraps the portal's way of answering: a method call returns just the path of a Request object,
 * and the real answer follows as a Response signal on it. PortalRequest::start creates an object
 * that listens, makes the call and sets a time limit; whichever of Response, call error or timeout
 * comes first goes through finish(), which reports once and lets the object delete itself. Two
 * helpers ask whether an interface exists, one blocking and one not.
 */
#include "host/wayland/portal_request.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QRandomGenerator>

namespace quib {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the Request object for `token` of this connection.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);  // ":1.42" → "1_42"
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QDBusMessage versionQuery(const QString& interface)
{
    // Reading the version property serves as a test for the interface: the number is not looked
    // at, just whether the call succeeds.
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    return get;
}

// The portal may need a few seconds to start on first use.
constexpr int kStartLimitMs = 10000;

} // namespace

std::optional<bool> portalOffers(const QDBusConnection& bus, const QString& interface, std::chrono::milliseconds limit)
{
    const QDBusMessage answer = bus.call(versionQuery(interface), QDBus::Block, int(limit.count()));
    // Three results: a reply means the interface is there, running out of time means unknown
    // (nullopt), and any other error means it is not.
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return std::nullopt;
    return false;
}

void askPortalOffers(const QDBusConnection& bus, const QString& interface, QObject* context,
                     std::function<void(bool)> done)
{
    // The context owns the watcher, so done is not called once the context is gone. Unlike
    // portalOffers, a timeout here counts as "not offered".
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(versionQuery(interface), kStartLimitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         done(!w->isError());
                     });
}

QString PortalRequest::freshToken()
{
    // The token names the Request object the answer comes from: nobody may guess it.
    quint64 random[2];
    // Each number is written as 16 hex digits padded with zeros, so 255 gives 00000000000000ff and
    // the token is 32 digits after its prefix. These characters are all allowed in an object path,
    // where the token ends up.
    QRandomGenerator::system()->fillRange(random);
    return QStringLiteral("quib_%1%2")
        .arg(random[0], 16, 16, QLatin1Char('0'))
        .arg(random[1], 16, 16, QLatin1Char('0'));
}

PortalRequest::PortalRequest(const QDBusConnection& bus, Done done)
    : bus_(bus), done_(std::move(done))
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        finish({PortalAnswer::kFailed, {}, QStringLiteral("El escritorio no respondió a tiempo")});
    });
}

void PortalRequest::start(const QDBusConnection& bus, const QString& interface, const QString& method,
                          QVariantList arguments, std::chrono::milliseconds limit, Done done)
{
    // Has no parent; finish() schedules its deletion, so each way out has to pass through there.
    auto* request = new PortalRequest(bus, std::move(done));
    // Here done is called before start() returns, so callers must have their state in order first.
    if (!bus.isConnected()) {
        request->finish({PortalAnswer::kFailed, {}, QStringLiteral("No hay bus de sesión")});
        return;
    }
    const QString token = freshToken();
    // The last argument has to be the method's options map, since it is taken off, given the
    // handle_token and put back.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // Listening comes before the call; otherwise a quick Response could arrive unheard and the
    // request would sit until its timeout.
    request->listen(requestPath(bus, token));
    request->limit_.start(limit);

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(limit.count())), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A successful reply settles nothing yet, because the user's answer is still to come by
        // signal.
        if (reply.isError()) {
            request->finish({PortalAnswer::kFailed, {}, reply.error().message()});
            return;
        }
        // Older portals may put the request elsewhere than asked for.
        const QString path = reply.value().path();
        if (!request->paths_.contains(path))
            request->listen(path);
    });
}

void PortalRequest::listen(const QString& path)
{
    // Remembered so that finish() can disconnect each path, and so that a path already listened to
    // is not connected twice.
    paths_.append(path);
    // Only the portal's answer counts: the bus delivers the signal only from the owner of its
    // name, whichever other connection sends one on the same path.
    bus_.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    finish({response, results, {}});
}

void PortalRequest::finish(PortalAnswer answer)
{
    if (finished_)
        return;
    finished_ = true;
    limit_.stop();
    for (const QString& path : paths_)
        bus_.disconnect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    // Moved out and called last, after the request is marked finished. Deletion is deferred
    // because this runs inside the object's own slot or timer handler.
    Done done = std::move(done_);
    deleteLater();
    done(answer);
}

} // namespace quib
