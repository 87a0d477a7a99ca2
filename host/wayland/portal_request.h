#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace quib {

// The answer of a desktop portal request: 0 granted, 1 cancelled by the user, 2 refused or
// failed (also when the call itself failed: `error` then holds the bus's message).
struct PortalAnswer {
    static constexpr uint kGranted = 0;
    static constexpr uint kCancelled = 1;
    static constexpr uint kFailed = 2;

    uint response = kFailed;
    QVariantMap results;
    QString error;
};

// Where the desktop portals live on the session bus.
inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Whether the desktop's portal has `interface` (every portal interface has a "version").
// Blocks for at most `limit`; nothing when the portal has not answered by then (it may still be
// starting: ask again later).
std::optional<bool> portalOffers(const QDBusConnection& bus, const QString& interface, std::chrono::milliseconds limit);
// The same question without waiting: `done` runs later on the main thread, unless `context`
// has gone. Asking early also starts the portal, so a later portalOffers answers at once.
void askPortalOffers(const QDBusConnection& bus, const QString& interface, QObject* context,
                     std::function<void(bool)> done);
// How long a caller on the main thread waits for that answer.
inline constexpr std::chrono::milliseconds kPortalOffersWait{300};

// One call of a portal method that answers later through a Request object's Response signal.
// The options map (the last argument) gets a fresh "handle_token"; the signal is subscribed to
// before the call, so a quick answer is never missed. `done` runs once, on the main thread:
// with the response, with a failure when the call fails or nothing answers within `limit`.
// `done` may run inside the call when there is no bus. The request deletes itself after answering.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const PortalAnswer&)>;

    static void start(const QDBusConnection& bus, const QString& interface, const QString& method,
                      QVariantList arguments, std::chrono::milliseconds limit, Done done);
    // A token no other request or session of this process has used.
    static QString freshToken();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    PortalRequest(const QDBusConnection& bus, Done done);
    void listen(const QString& path);
    void finish(PortalAnswer answer);

    QDBusConnection bus_;
    Done done_;
    QTimer limit_;
    QStringList paths_;
    bool finished_ = false;
};

} // namespace quib
