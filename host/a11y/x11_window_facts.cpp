/*
 * Asks the X server about one window: its geometry first, which also shows whether the window
 * still exists, then its process and title, which may be missing without failing the call.
 */
#include "host/a11y/x11_window_facts.h"

#include "host/x11/x11_window_props.h"
#include "host/x11/x_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quib {

namespace {

QString titleOf(Display* display, unsigned long window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    XErrorTrap trap(display);
    // The limit of 1024 counts 32-bit units, so at most 4096 bytes of title are read.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &actualType, &format, &items, &after,
                           &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
    if (data)
        XFree(data);
    trap.sync();
    return title;
}

} // namespace

std::optional<WindowFacts> x11WindowFacts(const XConnection& x, unsigned long window)
{
    if (!x.isOpen() || !window)
        return std::nullopt;
    Display* display = x.display();
    XWindowAttributes attributes{};
    int rootX = 0, rootY = 0;
    Window child = None;
    {
        XErrorTrap trap(display);
        const Status got = XGetWindowAttributes(display, window, &attributes);
        // Attributes tell a place relative to the parent, often a window manager's frame;
        // translating the window's own (0, 0) to the root gives its place on the screen.
        XTranslateCoordinates(display, window, x.root(), 0, 0, &rootX, &rootY, &child);
        if (!trap.sync() || !got)
            return std::nullopt;
    }
    WindowFacts facts;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // A window without the property gets 0, the value for an unknown process.
    facts.pid = qint64(cardinalProperty(display, window, pidAtom, XA_CARDINAL).value_or(0));
    facts.title = titleOf(display, window);
    facts.rect = QRect(rootX, rootY, attributes.width, attributes.height);
    return facts;
}

} // namespace quib
