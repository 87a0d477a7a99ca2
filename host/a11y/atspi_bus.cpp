#include "host/a11y/atspi_bus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

#include <atomic>

namespace quib {

bool answered(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

AccessibleRef readRef(const QDBusArgument& argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

std::vector<AccessibleRef> refsOf(const QDBusMessage& reply)
{
    std::vector<AccessibleRef> refs;
    if (!answered(reply))
        return refs;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return refs;
    argument.beginArray();
    while (!argument.atEnd())
        refs.push_back(readRef(argument));
    argument.endArray();
    return refs;
}

bool hasState(const QDBusMessage& reply, int state)
{
    if (!answered(reply))
        return false;
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    const int word = state / 32;
    return word < words.size() && (words[word] & (1u << (state % 32))) != 0;
}

namespace {

const QString kDBusService = QStringLiteral("org.freedesktop.DBus");
const QString kDBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kProcessOf = QStringLiteral("GetConnectionUnixProcessID");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kGet = QStringLiteral("Get");

QDBusMessage failure(const QString& why)
{
    return QDBusMessage::createError(QStringLiteral("org.velmora.Quib.A11y.Failed"), why);
}

bool ranOut(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

} // namespace

AccessibleRef registryRoot()
{
    return {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
}

AtspiBus::AtspiBus(std::chrono::milliseconds callLimit, std::chrono::milliseconds unresponsiveFor,
                   std::function<qint64()> nowMs)
    : callLimit_(callLimit), unresponsiveFor_(unresponsiveFor), nowMs_(std::move(nowMs))
{
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("quib-a11y-%1").arg(serial++);
}

AtspiBus::~AtspiBus()
{
    if (open_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

qint64 AtspiBus::now() const
{
    if (nowMs_)
        return nowMs_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool AtspiBus::connected() const
{
    return open_ && QDBusConnection(connectionName_).isConnected();
}

QCoro::Task<bool> AtspiBus::connect()
{
    if (connected())
        co_return true;
    if (open_) { // the bus went away: a new one may be there now
        QDBusConnection::disconnectFromBus(connectionName_);
        open_ = false;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Starting the bus launcher may take longer than one call to an application.
    const QDBusPendingCall pending = session.asyncCall(ask, int(callLimit_.count()) * 4);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        co_return false;
    if (connected()) // another reading connected meanwhile
        co_return true;
    // A local socket: connecting is a matter of milliseconds.
    const QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    open_ = true;
    if (bus.isConnected())
        listen();
    co_return bus.isConnected();
}

void AtspiBus::listen()
{
    QDBusConnection bus(connectionName_);
    // Applications send only the events someone registered for with the registry.
    const AccessibleRef registry{registryRoot().service, QStringLiteral("/org/a11y/atspi/registry")};
    for (const char* kind : {"object:children-changed", "object:property-change:accessible-name", "object:text-changed",
                             "object:state-changed", "window:"}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(registry.service, registry.path, QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("RegisterEvent"));
        message.setArguments({QString::fromLatin1(kind)});
        bus.asyncCall(message, int(callLimit_.count()));
    }
    const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
    const QString window = QStringLiteral("org.a11y.atspi.Event.Window");
    for (const char* name :
         {"ChildrenChanged", "PropertyChange", "TextChanged", "StateChanged", "VisibleDataChanged", "BoundsChanged"})
        bus.connect(QString(), QString(), object, QString::fromLatin1(name), this, SLOT(changed(QDBusMessage)));
    for (const char* name : {"Create", "Destroy", "Close", "Activate", "Deactivate", "Minimize", "Restore"})
        bus.connect(QString(), QString(), window, QString::fromLatin1(name), this, SLOT(changed(QDBusMessage)));
    bus.connect(kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"), this,
                SLOT(ownerChanged(QString, QString, QString)));
}

void AtspiBus::changed(const QDBusMessage& event)
{
    ++changes_[event.service()];
}

void AtspiBus::ownerChanged(const QString& name, const QString& oldOwner, const QString&)
{
    if (!oldOwner.isEmpty())
        ++changes_[name.startsWith(QLatin1Char(':')) ? name : oldOwner];
}

bool AtspiBus::unresponsive(const QString& service) const
{
    const auto it = unresponsiveUntil_.constFind(service);
    return it != unresponsiveUntil_.constEnd() && now() < *it;
}

QCoro::Task<QDBusMessage> AtspiBus::call(AccessibleRef object, QString interface, QString method,
                                         QVariantList arguments)
{
    if (!connected())
        co_return failure(QStringLiteral("no accessibility bus"));
    if (unresponsive(object.service))
        co_return failure(QStringLiteral("unresponsive"));
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    const QString service = object.service;
    const QDBusPendingCall pending = QDBusConnection(connectionName_).asyncCall(message, int(callLimit_.count()));
    QDBusMessage reply = co_await pending;
    if (ranOut(reply) && service != kDBusService)
        unresponsiveUntil_.insert(service, now() + unresponsiveFor_.count());
    co_return reply;
}

QCoro::Task<QVariant> AtspiBus::property(AccessibleRef object, QString interface, QString name)
{
    const QVariantList arguments{interface, name};
    QCoro::Task<QDBusMessage> asked = call(std::move(object), kProperties, kGet, arguments);
    const QDBusMessage reply = co_await asked;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return QVariant();
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QCoro::Task<qint64> AtspiBus::processOf(QString service)
{
    const QVariantList arguments{service};
    QCoro::Task<QDBusMessage> asked = call(AccessibleRef{kDBusService, kDBusPath}, kDBusService, kProcessOf, arguments);
    const QDBusMessage reply = co_await asked;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return 0;
    co_return reply.arguments().constFirst().toLongLong();
}

} // namespace quib
