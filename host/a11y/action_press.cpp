#include "host/a11y/action_press.h"

#include <QDBusArgument>

#include <qcoro/qcorotimer.h>

#include <array>

namespace quib {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
constexpr std::array kPressNames{"click", "press", "jump", "activate"};
constexpr std::chrono::milliseconds kLookEvery{100};
constexpr uint kDefunct = 1u << 6;

bool ok(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// The index of the first of the target's actions that presses it; -1 when none does.
int pressIndex(const QDBusMessage& reply)
{
    if (!ok(reply))
        return -1;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return -1;
    int index = 0, found = -1;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        for (const char* press : kPressNames)
            if (found < 0 && name.compare(QLatin1String(press), Qt::CaseInsensitive) == 0)
                found = index;
        ++index;
    }
    argument.endArray();
    return found;
}

QVariantList indexArgument(int index)
{
    QVariantList list;
    list << index;
    return list;
}

} // namespace

ActionPress::ActionPress(AtspiBus& bus, std::chrono::milliseconds confirmLimit, Pause pause)
    : bus_(bus), confirmLimit_(confirmLimit), pause_(std::move(pause))
{
    if (!pause_)
        pause_ = [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
}

QCoro::Task<ActionPress::Outcome> ActionPress::focus(AccessibleRef field)
{
    const QDBusMessage reply =
        co_await bus_.call(field, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    co_return ok(reply) && reply.arguments().constFirst().toBool() ? Outcome::Confirmed : Outcome::NotPressed;
}

QCoro::Task<ActionPress::Look> ActionPress::look(AccessibleRef target, AccessibleRef window)
{
    QCoro::Task<QDBusMessage> targetState = bus_.call(target, kAccessible, QStringLiteral("GetState"));
    QCoro::Task<QDBusMessage> windowState = bus_.call(window, kAccessible, QStringLiteral("GetState"));
    QCoro::Task<QVariant> targetName = bus_.property(target, kAccessible, QStringLiteral("Name"));
    QCoro::Task<QVariant> windowName = bus_.property(window, kAccessible, QStringLiteral("Name"));
    QCoro::Task<QVariant> children = bus_.property(window, kAccessible, QStringLiteral("ChildCount"));
    Look seen;
    const QDBusMessage target1 = co_await targetState;
    const QDBusMessage window1 = co_await windowState;
    seen.targetName = (co_await targetName).toString();
    seen.windowName = (co_await windowName).toString();
    const QVariant count = co_await children;
    seen.windowChildren = count.isValid() ? count.toInt() : -1;
    // A thing or window that left the tree (the dialog closed) is gone; one that is merely slow is not.
    const auto goneBy = [](const QDBusMessage& reply) {
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
               reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject");
    };
    seen.gone = goneBy(target1) || goneBy(window1);
    if (ok(target1))
        seen.targetState = qdbus_cast<QList<uint>>(target1.arguments().constFirst());
    if (ok(window1))
        seen.windowState = qdbus_cast<QList<uint>>(window1.arguments().constFirst());
    if (!seen.targetState.isEmpty() && (seen.targetState.constFirst() & kDefunct))
        seen.gone = true;
    co_return seen;
}

QCoro::Task<ActionPress::Outcome> ActionPress::press(AccessibleRef target, AccessibleRef window)
{
    QCoro::Task<QDBusMessage> actions = bus_.call(target, kAction, QStringLiteral("GetActions"));
    const int index = pressIndex(co_await actions);
    if (index < 0)
        co_return Outcome::NotPressed;
    const Look before = co_await look(target, window);
    if (before.gone)
        co_return Outcome::NotPressed;
    const quint64 changesBefore = bus_.changesOf(target.service);
    QCoro::Task<QDBusMessage> done = bus_.call(target, kAction, QStringLiteral("DoAction"), indexArgument(index));
    const QDBusMessage reply = co_await done;
    if (!ok(reply) || !reply.arguments().constFirst().toBool())
        co_return Outcome::NotPressed;

    // The first look comes at once: Qt holds a pressed button down for a moment only.
    const qint64 start = bus_.now();
    for (bool first = true; bus_.now() - start < confirmLimit_.count(); first = false) {
        if (!first)
            co_await pause_(kLookEvery);
        if (bus_.changesOf(target.service) != changesBefore)
            co_return Outcome::Confirmed;
        const Look now = co_await look(target, window);
        if (now.gone || !(now == before))
            co_return Outcome::Confirmed;
    }
    co_return Outcome::Unconfirmed;
}

} // namespace quib
