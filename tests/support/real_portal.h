#pragma once

// The desktop's real portal (xdg-desktop-portal) in front of our recording backend
// (test_portal --backend), which it finds through a .portal file for a desktop of its own.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace quib::test {

inline const QString kTestBackendName = QStringLiteral("org.freedesktop.impl.portal.desktop.quibtest");

// The portal applications call on `bus` is there (or gone); false when it did not come to that.
inline bool desktopPortalOnBus(const QDBusConnection& bus, bool present)
{
    return QTest::qWaitFor([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")) == present;
    }, 10000);
}

// xdg-desktop-portal started on the bus of `environment`, forwarding to the backend named
// kTestBackendName every interface but those `without` (as on a desktop whose backend lacks them).
class RealPortal {
public:
    RealPortal(QProcessEnvironment environment, const QStringList& without)
    {
        QString interfaces = QStringLiteral("org.freedesktop.impl.portal.Access;");
        for (const char* name : {"Screenshot", "ScreenCast", "RemoteDesktop", "GlobalShortcuts"})
            if (!without.contains(QLatin1String(name)))
                interfaces += QStringLiteral("org.freedesktop.impl.portal.") + QLatin1String(name) + QLatin1Char(';');
        QFile file(portals_.filePath(QStringLiteral("quib-test.portal")));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the .portal file");
        file.write("[portal]\nDBusName=" + kTestBackendName.toUtf8() + "\nInterfaces=" + interfaces.toUtf8()
                   + "\nUseIn=quib-test\n");
        file.close();
        environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals_.path());
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("quib-test"));
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("--replace")});
    }
    ~RealPortal()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    RealPortal(const RealPortal&) = delete;
    RealPortal& operator=(const RealPortal&) = delete;

private:
    QTemporaryDir portals_;
    QProcess process_;
};

} // namespace quib::test
