/*
 * Reads a single number from a window property and uses it to tell whether a window belongs to
 * this process. The ownership test goes through Qt's own windows first and asks the X server only
 * when none of them matches.
 */
#include "host/x11/x11_window_props.h"

#include "host/x11/x_connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace quib {

std::optional<unsigned long> cardinalProperty(Display* display, unsigned long window,
                                              unsigned long property, unsigned long type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(display);
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type,
                                          &actualType, &format, &items, &after, &data);
    // sync() stands first so that it runs whatever the status is. A property that is missing or of
    // another type still returns Success, with zero items, hence the item count.
    const bool ok = trap.sync() && status == Success && data && format == 32 && items >= 1;
    std::optional<unsigned long> value;
    if (ok)
        value = reinterpret_cast<unsigned long*>(data)[0];   // Xlib widens 32-bit items to long
    if (data)
        XFree(data);
    return value;
}

bool isWindowOfThisProcess(Display* display, unsigned long window)
{
    for (QWindow* qtWindow : QGuiApplication::allWindows()) {
        // winId() would create a native window for a QWindow that has none yet, so handle() is
        // tested before it.
        if (qtWindow->handle() && qtWindow->winId() == window)
            return true;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto pid = cardinalProperty(display, window, pidAtom, XA_CARDINAL);
    return pid && *pid == static_cast<unsigned long>(getpid());
}

} // namespace quib
