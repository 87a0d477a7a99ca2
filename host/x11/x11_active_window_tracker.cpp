/*
 * Remembers the last active window that belongs to another program, with a name for it. A change
 * of the root window's active-window property wakes readEvents() through the socket notifier, and
 * activeWindowChanged() then looks the window up. When there is no active window, or it is ours or
 * already gone, the previous answer stays.
 */
#include "host/x11/x11_active_window_tracker.h"

#include "host/x11/x11_window_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quib {

X11ActiveWindowTracker::X11ActiveWindowTracker(DesktopEntries entries,
                                               std::function<bool(unsigned long)> isOwnWindow)
    : entries_(std::move(entries))
    , isOwnWindow_(std::move(isOwnWindow))
{
    if (!x_.isOpen())
        return;
    Display* display = x_.display();
    activeAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display, x_.root(), PropertyChangeMask);
    // No reply is awaited here, so unflushed the request could sit in Xlib's buffer and no event
    // would come to wake the notifier.
    XFlush(display);
    notifier_ = std::make_unique<QSocketNotifier>(x_.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ActiveWindowTracker::readEvents);
}

void X11ActiveWindowTracker::readEvents()
{
    Display* display = x_.display();
    // Looking at a window takes round trips that may queue further events; read until none.
    while (XPending(display)) {
        bool changed = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == x_.root()
                && event.xproperty.atom == activeAtom_)
                changed = true;
        }
        // Only the window that is active now matters, however many changes came in at once.
        if (changed)
            activeWindowChanged();
    }
}

bool X11ActiveWindowTracker::isOurs(unsigned long window) const
{
    return (isOwnWindow_ && isOwnWindow_(window)) || isWindowOfThisProcess(x_.display(), window);
}

void X11ActiveWindowTracker::activeWindowChanged()
{
    Display* display = x_.display();
    const auto window = cardinalProperty(display, x_.root(), activeAtom_, XA_WINDOW);
    if (!window || *window == None || isOurs(*window))
        return;

    XClassHint hint{nullptr, nullptr};
    bool gone = false;
    {
        // The window may be destroyed at any moment, and Xlib's default handler would end the
        // process on the resulting error. sync() brings that error in while the trap is still set.
        XErrorTrap trap(display);
        XGetClassHint(display, *window, &hint);
        gone = !trap.sync();
    }
    const QString instance = hint.res_name ? QString::fromLocal8Bit(hint.res_name) : QString();
    const QString windowClass = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
    // Xlib allocated both strings; they are freed before the early return below.
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    // A window that closed before we could look at it tells nothing about who is in front.
    if (gone)
        return;

    // A window of class "Foo" without a matching entry is named "Foo"; with an empty class as
    // well, it is kept without a name.
    std::optional<QString> name = entries_.nameForWindowClass(windowClass, instance);
    if (!name && !windowClass.isEmpty())
        name = windowClass;
    lastExternalWindow_ = ExternalWindow{*window, name};
}

std::unique_ptr<ActiveWindowTracker> makeX11ActiveWindowTracker()
{
    return std::make_unique<X11ActiveWindowTracker>();
}

} // namespace quib
