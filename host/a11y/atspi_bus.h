#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

namespace quib {

// A node of the accessibility tree: the bus name of its application and its object path.
struct AccessibleRef {
    QString service;
    QString path;
};

// Readings of the bus's replies; a failed reply reads as nothing.
bool answered(const QDBusMessage& reply);
// One object as the bus writes it: a (bus name, path) structure.
AccessibleRef readRef(const QDBusArgument& argument);
// The objects of a reply that lists them (children, matches): array of (bus name, path).
std::vector<AccessibleRef> refsOf(const QDBusMessage& reply);
// Whether a GetState reply holds `state`.
bool hasState(const QDBusMessage& reply, int state);

// The desktop's accessibility bus (at-spi2-core), reached through the session bus's
// org.a11y.Bus.GetAddress and a private connection of our own. Every call is asynchronous and
// held to `callLimit`; an application that lets a call run out counts as unresponsive for
// `unresponsiveFor` and is not asked again meanwhile, so one hung window never stalls a reading.
// Main thread only; calls made while nothing is connected answer with an error message.
class AtspiBus : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultCallLimit{400};
    static constexpr std::chrono::milliseconds kDefaultUnresponsiveFor{30000};

    // `nowMs` is a monotonic clock in milliseconds (the steady clock when empty).
    explicit AtspiBus(std::chrono::milliseconds callLimit = kDefaultCallLimit,
                      std::chrono::milliseconds unresponsiveFor = kDefaultUnresponsiveFor,
                      std::function<qint64()> nowMs = {});
    ~AtspiBus() override;

    // Connects on first use, and again after the bus went away; false when there is no session
    // bus, no accessibility bus, or it does not answer in time.
    QCoro::Task<bool> connect();
    bool connected() const;

    // One method call; the reply, or an error message (also when the limit ran out or the
    // application counts as unresponsive).
    QCoro::Task<QDBusMessage> call(AccessibleRef object, QString interface, QString method,
                                   QVariantList arguments = {});
    // A property of the object through org.freedesktop.DBus.Properties.Get; invalid on failure.
    QCoro::Task<QVariant> property(AccessibleRef object, QString interface, QString name);
    // The process of an application's bus name, as the bus daemon knows it; 0 when unknown.
    QCoro::Task<qint64> processOf(QString service);

    bool unresponsive(const QString& service) const;
    std::chrono::milliseconds callLimit() const { return callLimit_; }
    qint64 now() const;

    // How many times an application's tree told of a change (children, names, texts, states,
    // its windows), or that it left the bus; what was read of it before a change is stale. The
    // applications are asked to tell from the first connection on.
    quint64 changesOf(const QString& service) const { return changes_.value(service); }

private slots:
    void changed(const QDBusMessage& event);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void listen();

    std::chrono::milliseconds callLimit_;
    std::chrono::milliseconds unresponsiveFor_;
    std::function<qint64()> nowMs_;
    QString connectionName_;
    bool open_ = false;
    // Bus name → when it may be asked again.
    QHash<QString, qint64> unresponsiveUntil_;
    QHash<QString, quint64> changes_;
};

// The registry's root, whose children are the applications on the bus.
AccessibleRef registryRoot();

} // namespace quib
