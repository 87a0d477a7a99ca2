#pragma once

// A user's hand on a headless GNOME Shell: pointer and keys through mutter's own remote desktop
// service (org.gnome.Mutter.RemoteDesktop, which asks nobody), with a screen cast of the virtual
// monitor to put the pointer at absolute positions. Everything it sends goes through mutter's
// input handling, as a real mouse and keyboard would.
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTest>

#include <stdexcept>

namespace quib::test {

class MutterHand {
public:
    MutterHand() : bus_(QDBusConnection::sessionBus())
    {
        QDBusInterface remote(QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                              QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                              QStringLiteral("org.gnome.Mutter.RemoteDesktop"), bus_);
        const QDBusReply<QDBusObjectPath> session = remote.call(QStringLiteral("CreateSession"));
        if (!session.isValid())
            throw std::runtime_error("no mutter remote desktop: " + session.error().message().toStdString());
        session_ = session.value().path();
        QDBusInterface sessionIface(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                                    QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), bus_);
        const QString id = sessionIface.property("SessionId").toString();
        QDBusInterface cast(QStringLiteral("org.gnome.Mutter.ScreenCast"),
                            QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                            QStringLiteral("org.gnome.Mutter.ScreenCast"), bus_);
        const QDBusReply<QDBusObjectPath> castSession =
            cast.call(QStringLiteral("CreateSession"), QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}});
        if (!castSession.isValid())
            throw std::runtime_error("no mutter screen cast: " + castSession.error().message().toStdString());
        QDBusInterface castIface(QStringLiteral("org.gnome.Mutter.ScreenCast"), castSession.value().path(),
                                 QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), bus_);
        const QDBusReply<QDBusObjectPath> stream =
            castIface.call(QStringLiteral("RecordMonitor"), QStringLiteral("Meta-0"), QVariantMap());
        if (!stream.isValid())
            throw std::runtime_error("no monitor stream: " + stream.error().message().toStdString());
        stream_ = stream.value().path();
        const QDBusMessage started = call(QStringLiteral("Start"), {});
        if (started.type() == QDBusMessage::ErrorMessage)
            throw std::runtime_error("the remote desktop did not start: " + started.errorMessage().toStdString());
        // The stream takes a moment to exist for the pointer; a first key is lost by some clients.
        QTest::qWait(500);
        key(0xffe1);
    }
    ~MutterHand() { call(QStringLiteral("Stop"), {}); }

    void moveTo(double x, double y) { call(QStringLiteral("NotifyPointerMotionAbsolute"), {stream_, x, y}); }
    void click(double x, double y)
    {
        moveTo(x, y);
        QTest::qWait(60);
        call(QStringLiteral("NotifyPointerButton"), {272, true});
        call(QStringLiteral("NotifyPointerButton"), {272, false});
    }
    // Presses and releases one key (an X keysym).
    void key(uint keysym)
    {
        call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true});
        call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
    }
    void keyDown(uint keysym, bool down) { call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, down}); }

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                                           QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 5000);
    }

    QDBusConnection bus_;
    QString session_;
    QString stream_;
};

} // namespace quib::test
