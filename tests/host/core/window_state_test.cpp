/*
 * Checks how setOverlayWindowState changes _NET_WM_STATE in the two situations a window can be in.
 * On a window that was never shown, the property itself must change; on a mapped one, with a
 * window manager announced, the change must arrive as client messages on the root window while the
 * property stays as it was. Both tests look on through an Xlib connection of their own and sync
 * it, so that the server has their writes before the function runs.
 */
#include "host/x11/window_state.h"
#include "host/x11/x_connection.h"

#include <QTest>
#include <QWidget>


#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <set>

using namespace quib;

namespace {

std::set<Atom> states(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::set<Atom> atoms;
    // Success also covers a window without the property, where data stays null and the set stays
    // empty. The length 64 counts 32-bit items, so up to 64 atoms are read; Xlib hands format 32
    // items back as longs, which is why the cast to Atom fits.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &remaining, &data) == Success && data)
        atoms.insert(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data)
        XFree(data);
    return atoms;
}

} // namespace

TEST(OverlayWindowState, AnUnmappedWindowCarriesTheStatesItselfAndKeepsOthers)
{
    XConnection x;
    ASSERT_TRUE(x.isOpen());
    Display* d = x.display();
    const Atom sticky = XInternAtom(d, "_NET_WM_STATE_STICKY", False);
    const Atom taskbar = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom pager = XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    const Atom maximized = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);

    QWidget widget;
    const Window id = widget.winId();  // created, never shown
    XChangeProperty(d, id, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&maximized), 1);
    XSync(d, False);

    setOverlayWindowState(id, true);
    setOverlayWindowState(id, true);  // no duplicates
    XSync(d, False);
    const auto on = states(d, id);
    EXPECT_EQ(on, (std::set<Atom>{maximized, sticky, taskbar, pager}));

    // ABOVE joins the four states already there, and switching the overlay off must take it away
    // too, although switching it on did not add it: only the maximized state is left.
    XChangeProperty(d, id, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XSync(d, False);
    setOverlayWindowState(id, false);
    XSync(d, False);
    EXPECT_EQ(states(d, id), std::set<Atom>{maximized});

    setOverlayWindowState(0, true);             // nothing to change
    // Xlib's default error handler ends the process on a bad window, so getting past this call is
    // the check.
    setOverlayWindowState(0x7fffffff, true);    // not a window: ignored, no crash
}

TEST(OverlayWindowState, AMappedWindowAsksARunningWindowManager)
{
    QWidget widget;
    widget.resize(100, 60);
    // Shown before the redirect below is selected: after that, the server would turn the map into
    // a request to this test, which answers none.
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    // This connection plays an EWMH window manager: it announces itself and receives what
    // clients ask of the root window.
    XConnection wm;
    ASSERT_TRUE(wm.isOpen());
    Display* d = wm.display();
    {
        // Only one client may select SubstructureRedirect on the root. A refusal comes back
        // asynchronously, so the trap has to sync to see it.
        XErrorTrap trap(d);
        XSelectInput(d, wm.root(), SubstructureRedirectMask);
        ASSERT_TRUE(trap.sync()) << "another window manager runs on this display";
    }
    struct Announcement {
        Display* d;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        // Initialised after d and check, in order of declaration, because it needs the display.
        Window self = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        Announcement(Display* display) : d(display)
        {
            for (Window w : {DefaultRootWindow(d), self})
                XChangeProperty(d, w, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&self), 1);
            XSync(d, False);
        }
        ~Announcement()
        {
            // Leaves no announced manager on the root for later tests; this runs before wm,
            // declared earlier, closes the connection.
            XDeleteProperty(d, DefaultRootWindow(d), check);
            XSync(d, False);
        }
    } announcement(d);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const auto before = states(d, widget.winId());

    for (bool overlay : {true, false}) {
        setOverlayWindowState(widget.winId(), overlay);
        std::set<Atom> asked;
        // Gives the requests about two seconds, 200 rounds of 10 ms. One message names at most two
        // states, so three take at least two messages.
        for (int i = 0; i < 200 && asked.size() < 3; ++i) {
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type != ClientMessage || event.xclient.message_type != state)
                    continue;
                EXPECT_EQ(event.xclient.window, widget.winId());
                EXPECT_EQ(event.xclient.data.l[0], overlay ? 1 : 0);
                for (int k : {1, 2})
                    if (event.xclient.data.l[k])
                        asked.insert(Atom(event.xclient.data.l[k]));
            }
            QTest::qWait(10);
        }
        EXPECT_EQ(asked, (std::set<Atom>{XInternAtom(d, "_NET_WM_STATE_STICKY", False),
                                         XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                         XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)}));
        // The property belongs to the window manager now; the window does not touch it.
        EXPECT_EQ(states(d, widget.winId()), before);
    }
}
