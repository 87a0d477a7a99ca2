#include "host/a11y/accessible_front_window.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <vector>

namespace quib {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int kActiveState = 1;


} // namespace

QCoro::Task<std::optional<AccessibleFrontWindow>> findAccessibleFrontWindow(AtspiBus& bus)
{
    if (!co_await bus.connect())
        co_return std::nullopt;
    const std::vector<AccessibleRef> apps =
        refsOf(co_await bus.call(registryRoot(), kAccessible, QStringLiteral("GetChildren")));
    struct App {
        AccessibleRef ref;
        QCoro::Task<qint64> pid;
        QCoro::Task<QDBusMessage> windows;
    };
    std::vector<App> asked;
    for (const AccessibleRef& app : apps)
        if (!bus.unresponsive(app.service))
            asked.push_back(
                {app, bus.processOf(app.service), bus.call(app, kAccessible, QStringLiteral("GetChildren"))});
    struct Window {
        std::size_t app;
        qint64 pid;
        AccessibleRef ref;
        QCoro::Task<QDBusMessage> state;
    };
    std::vector<Window> windows;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const qint64 pid = co_await asked[i].pid;
        const QDBusMessage listed = co_await asked[i].windows;
        if (pid == QCoreApplication::applicationPid())
            continue;
        for (AccessibleRef& ref : refsOf(listed))
            windows.push_back({i, pid, ref, bus.call(ref, kAccessible, QStringLiteral("GetState"))});
    }
    std::optional<AccessibleFrontWindow> front;
    for (Window& window : windows) {
        const QDBusMessage state = co_await window.state;
        if (!front && hasState(state, kActiveState))
            front = AccessibleFrontWindow{window.ref, QString(), QString(), window.pid};
        if (front && front->window.path == window.ref.path && front->window.service == window.ref.service) {
            front->title = (co_await bus.property(window.ref, kAccessible, QStringLiteral("Name"))).toString();
            front->application =
                (co_await bus.property(asked[window.app].ref, kAccessible, QStringLiteral("Name"))).toString();
        }
    }
    co_return front;
}

} // namespace quib
