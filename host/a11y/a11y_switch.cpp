#include "host/a11y/a11y_switch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quib {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIsEnabled = QStringLiteral("IsEnabled");
constexpr int kCallLimitMs = 1000;

} // namespace

A11ySwitch::A11ySwitch()
{
    ask();
}

std::optional<bool> A11ySwitch::enabled()
{
    ask();
    return enabled_;
}

void A11ySwitch::ask()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (asking_ || !session.isConnected())
        return;
    asking_ = true;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get.setArguments({kStatus, kIsEnabled});
    auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(get, kCallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        asking_ = false;
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            enabled_.reset();
            return;
        }
        enabled_ = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    });
}

void A11ySwitch::enable(std::function<void()> done)
{
    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    set.setArguments({kStatus, kIsEnabled, QVariant::fromValue(QDBusVariant(true))});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, kCallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->reply().type() == QDBusMessage::ReplyMessage)
            enabled_ = true;
        done();
    });
}

} // namespace quib
