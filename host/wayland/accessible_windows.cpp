#include "host/wayland/accessible_windows.h"

#include "host/a11y/accessible_front_window.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>

namespace quib {

namespace {

// The shell's own dialogs (a permission question, the overview) are active windows on the tree
// too, but no application the user works in.
bool isTheShell(const AccessibleFrontWindow& front)
{
    return front.application == QLatin1String("gnome-shell");
}

} // namespace

AccessibleWindows::AccessibleWindows()
{
    listen();
}

AccessibleWindows::~AccessibleWindows()
{
    if (!eventsConnection_.isEmpty())
        QDBusConnection::disconnectFromBus(eventsConnection_);
}

void AccessibleWindows::listen()
{
    // The accessibility bus's address, then a connection of our own that hears every
    // application's "window activated" once the registry knows someone listens for it.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QString> address = *call;
        if (address.isError() || address.value().isEmpty())
            return;
        eventsConnection_ = QStringLiteral("quib-a11y-events-%1").arg(quintptr(this));
        QDBusConnection events = QDBusConnection::connectToBus(address.value(), eventsConnection_);
        if (!events.isConnected())
            return;
        events.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate"),
                       this, SLOT(onWindowActivated()));
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen << QStringLiteral("window:activate") << QStringList() << QString();
        events.asyncCall(listen, 2000);
    });
}

void AccessibleWindows::onWindowActivated()
{
    refresh([] {});
}

void AccessibleWindows::refresh(std::function<void()> done)
{
    QCoro::connect(
        findAccessibleFrontWindow(bus_), this,
        [this, done = std::move(done)](const std::optional<AccessibleFrontWindow>& front) {
            if (front && !isTheShell(*front))
                last_ = ExternalWindow{idOf(front->window), nameOf(front->application, front->pid), front->title};
            done();
        });
}

void AccessibleWindows::isFront(unsigned long window, std::function<void(bool)> done)
{
    QCoro::connect(findAccessibleFrontWindow(bus_), this,
                   [this, window, done = std::move(done)](const std::optional<AccessibleFrontWindow>& front) {
                       done(front && idOf(front->window) == window);
                   });
}

unsigned long AccessibleWindows::idOf(const AccessibleRef& window)
{
    const auto [it, added] = ids_.try_emplace({window.service, window.path}, nextId_);
    if (added)
        ++nextId_;
    return it->second;
}

std::optional<QString> AccessibleWindows::nameOf(const QString& application, qint64 pid)
{
    // The toolkit names the application after its program or its application id, as a window
    // class would be; the program file is the other clue.
    const QString program =
        pid ? QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName() : QString();
    if (auto named = entries_.nameForWindowClass(application, program.isEmpty() ? application : program))
        return named;
    if (!application.isEmpty())
        return application;
    return std::nullopt;
}

} // namespace quib
