// Before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "host/x11/x11_active_window_tracker.h"
#include "host/x11/x_connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>


using namespace quib;

namespace {

// Plays the window manager and the other applications: creates windows with a WM_CLASS and
// says which one is active, on a connection of its own.
class FakeDesktop {
public:
    Window createWindow(const char* instance, const char* windowClass, std::optional<long> pid = {})
    {
        Display* display = x_.display();
        const Window window = XCreateSimpleWindow(display, x_.root(), 0, 0, 50, 50, 0, 0, 0);
        if (instance) {
            XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
            XSetClassHint(display, window, &hint);
        }
        if (pid) {
            const long value = *pid;
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        }
        XSync(display, False);
        return window;
    }

    void destroy(Window window)
    {
        XDestroyWindow(x_.display(), window);
        XSync(x_.display(), False);
    }

    void activate(Window window)
    {
        Display* display = x_.display();
        const long value = long(window);
        XChangeProperty(display, x_.root(), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
    }

    void map(Window window)
    {
        XMapWindow(x_.display(), window);
        XSync(x_.display(), False);
    }

    void setDock(Window window)
    {
        Display* display = x_.display();
        const long dock = long(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False));
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        XSync(display, False);
    }

    // The window manager's stacking order, bottom first.
    void stack(const std::vector<Window>& windows)
    {
        Display* display = x_.display();
        std::vector<long> values(windows.begin(), windows.end());
        XChangeProperty(display, x_.root(), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                        int(values.size()));
        XSync(display, False);
    }

private:
    XConnection x_;
};

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(X11ActiveWindowTracker, FollowsOtherApplicationsAndIgnoresOurs)
{
    QTemporaryDir data;
    writeFile(data.filePath(QStringLiteral("applications/alpha.desktop")),
              "[Desktop Entry]\nType=Application\nName=Alfa Editor\nStartupWMClass=QuibTestAlpha\n");
    X11ActiveWindowTracker tracker{DesktopEntries({data.path()})};
    FakeDesktop desktop;
    EXPECT_EQ(tracker.lastExternalApp(), std::nullopt);

    const Window alpha = desktop.createWindow("alpha-main", "QuibTestAlpha");
    const Window beta = desktop.createWindow("beta", "QuibTestBeta");
    const Window ownByPid = desktop.createWindow("velmora", "VelmoraQuib", getpid());
    const Window gone = desktop.createWindow("gone", "QuibTestGone");
    QWidget ownWidget;
    ownWidget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ownWidget));

    desktop.activate(alpha);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracker.lastExternalApp() == QStringLiteral("Alfa Editor"); }, 5000));
    desktop.activate(beta);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracker.lastExternalApp() == QStringLiteral("QuibTestBeta"); }, 5000));

    // Our own windows, and a window that closed before it could be looked at, change nothing.
    // There is no event to wait for when nothing happens: give the tracker a moment each.
    desktop.activate(ownByPid);
    QTest::qWait(150);
    desktop.activate(ownWidget.winId());
    QTest::qWait(150);
    desktop.destroy(gone);
    desktop.activate(gone);
    QTest::qWait(150);
    EXPECT_EQ(tracker.lastExternalApp(), QStringLiteral("QuibTestBeta"));

    desktop.activate(alpha);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracker.lastExternalApp() == QStringLiteral("Alfa Editor"); }, 5000));
    // An application without a name clears it.
    const Window nameless = desktop.createWindow(nullptr, nullptr);
    desktop.activate(nameless);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tracker.lastExternalApp().has_value(); }, 5000));
    for (Window window : {alpha, beta, ownByPid, nameless})
        desktop.destroy(window);
}

// Quib was in front before any other window came to it (it started on top of them, or took the
// front before it was watching): the application it means is the topmost other one.
TEST(X11ActiveWindowTracker, BeforeAnyActivationTheLastAppIsTheTopmostOtherApplicationWindow)
{
    FakeDesktop desktop;
    const Window editor = desktop.createWindow("editor", "QuibTestEditor");
    const Window terminal = desktop.createWindow("terminal", "QuibTestTerminal");
    const Window minimised = desktop.createWindow("hidden", "QuibTestHidden");
    const Window panel = desktop.createWindow("panel", "QuibTestPanel");
    const Window ownByPid = desktop.createWindow("velmora", "VelmoraQuib", getpid());
    for (Window w : {editor, terminal, panel, ownByPid})
        desktop.map(w);
    desktop.setDock(panel);
    desktop.stack({editor, terminal, minimised, panel, ownByPid});
    desktop.activate(ownByPid);

    X11ActiveWindowTracker tracker{DesktopEntries(QStringList())};
    ASSERT_TRUE(tracker.lastExternalWindow());
    EXPECT_EQ(tracker.lastExternalWindow()->window, terminal);
    EXPECT_EQ(tracker.lastExternalApp(), QStringLiteral("QuibTestTerminal"));

    // Once another window has been active, that one is the last.
    desktop.activate(editor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracker.lastExternalApp() == QStringLiteral("QuibTestEditor"); }, 5000));
    desktop.stack({terminal, editor});
    desktop.activate(ownByPid);
    QTest::qWait(150);
    EXPECT_EQ(tracker.lastExternalApp(), QStringLiteral("QuibTestEditor"));

    // That one closes: it stays the last, so what was allowed for it goes to no other.
    desktop.destroy(editor);
    desktop.stack({terminal});
    ASSERT_TRUE(tracker.lastExternalWindow());
    EXPECT_EQ(tracker.lastExternalWindow()->window, editor);

    // Nothing of another application on screen: none.
    desktop.stack({panel, ownByPid});
    X11ActiveWindowTracker fresh{DesktopEntries(QStringList())};
    EXPECT_EQ(fresh.lastExternalWindow(), std::nullopt);
    desktop.stack({});
    for (Window w : {terminal, minimised, panel, ownByPid})
        desktop.destroy(w);
}
