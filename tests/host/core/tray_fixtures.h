#pragma once

// The desktop's side of the tray tests: an XEmbed tray (trayer), a panel's StatusNotifier
// watcher (tests/fixtures/sni_watcher), and what a screen capture does to our windows.
#include "host/tray_menu.h"
#include "host/x11/own_windows.h"
#include "host/x11/x11_screen_source.h"
#include "host/x11/x_connection.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quib::test {

using host::TrayMenu;

inline const QString kMenuLine = QStringLiteral(
    "menu Despertar a Quib|Callar a Quib|Ajustes…|Encender / apagar a Quib|Dejar de escuchar|-|Salir de Velmora Quib");

inline bool selectionOwned(const char* prefix)
{
    XConnection x;
    const QByteArray name = prefix + QByteArray::number(DefaultScreen(x.display()));
    return XGetSelectionOwner(x.display(), XInternAtom(x.display(), name.constData(), False)) != 0;
}

// A desktop's XEmbed tray, for as long as the object lives.
class Trayer {
public:
    Trayer()
    {
        process_.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                                  QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                  QStringLiteral("--height"), QStringLiteral("24")});
        started_ = process_.waitForStarted(5000) &&
                   QTest::qWaitFor([] { return selectionOwned("_NET_SYSTEM_TRAY_S"); }, 5000);
    }
    ~Trayer()
    {
        process_.terminate();
        process_.waitForFinished(5000);
        (void)QTest::qWaitFor([] { return !selectionOwned("_NET_SYSTEM_TRAY_S"); }, 5000);
    }
    bool started() const { return started_; }

private:
    QProcess process_;
    bool started_ = false;
};

// A panel's StatusNotifier watcher with its host (tests/fixtures/sni_watcher), line by line.
class Panel {
public:
    Panel()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SNI_WATCHER), {});
    }
    ~Panel() { stop(); }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();  // the watcher ends when its input does
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    void send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }
    // Waits for a line beginning with `prefix` after the ones already taken; returns it whole,
    // or nothing after a while.
    QString take(const QString& prefix)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                while (process_.canReadLine()) {
                    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }

private:
    QProcess process_;
};

// Qt's XEmbed tray icon: a top-level widget of ours that lives inside the tray's window.
inline QWidget* embeddedIcon()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys"))
            return widget;
    return nullptr;
}

// The icon's window as the X server sees it: inside the tray, on screen, of a usable size.
inline bool wholeInTray(QWidget* icon)
{
    if (!icon || !icon->windowHandle())
        return false;
    XConnection x;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XWindowAttributes attributes{};
    const unsigned long id = icon->windowHandle()->winId();
    if (!XQueryTree(x.display(), id, &root, &parent, &children, &count) || !XGetWindowAttributes(x.display(), id, &attributes))
        return false;
    if (children)
        XFree(children);
    return parent != root && attributes.map_state == IsViewable && attributes.width > 8 && attributes.height > 8;
}

inline void capture()
{
    X11ScreenSource screen(std::make_unique<VisibleTopLevelWidgets>(), std::chrono::milliseconds(50));
    bool done = false;
    screen.grab([&](const GrabOutcome&) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
}

struct Tray : ::testing::Test {
    std::vector<QString> picks;
    std::unique_ptr<TrayMenu> make()
    {
        return std::make_unique<TrayMenu>([this](const QString& id) { picks.push_back(id); }, [] {});
    }
};

} // namespace quib::test

