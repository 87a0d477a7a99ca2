#include "host/x11/x11_active_window_tracker.h"

#include "host/x11/x11_window_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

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

bool X11ActiveWindowTracker::isOurs(Display* display, unsigned long window) const
{
    return (isOwnWindow_ && isOwnWindow_(window)) || isWindowOfThisProcess(display, window);
}

void X11ActiveWindowTracker::activeWindowChanged()
{
    Display* display = x_.display();
    const auto window = cardinalProperty(display, x_.root(), activeAtom_, XA_WINDOW);
    if (!window || *window == None || isOurs(display, *window))
        return;
    // A window that closed before we could look at it tells nothing about who is in front.
    if (auto described = describe(display, *window))
        lastExternalWindow_ = std::move(described);
}

std::optional<ExternalWindow> X11ActiveWindowTracker::describe(Display* display, unsigned long window) const
{
    XClassHint hint{nullptr, nullptr};
    bool gone = false;
    {
        XErrorTrap trap(display);
        XGetClassHint(display, window, &hint);
        gone = !trap.sync();
    }
    const QString instance = hint.res_name ? QString::fromLocal8Bit(hint.res_name) : QString();
    const QString windowClass = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    if (gone)
        return std::nullopt;

    std::optional<QString> name = entries_.nameForWindowClass(windowClass, instance);
    if (!name && !windowClass.isEmpty())
        name = windowClass;
    return ExternalWindow{window, name};
}

std::optional<ExternalWindow> X11ActiveWindowTracker::lastExternalWindow() const
{
    if (!lookups_.isOpen())
        return lastExternalWindow_;
    if (!lastExternalWindow_)
        return topmostOtherWindow();
    // Looked at again: its id may have gone to a new window since. One that closed stays the
    // last: what was allowed for it goes to no other.
    if (auto now = describe(lookups_.display(), lastExternalWindow_->window))
        return now;
    return lastExternalWindow_;
}

std::optional<ExternalWindow> X11ActiveWindowTracker::topmostOtherWindow() const
{
    Display* display = lookups_.display();
    const Atom stackingAtom = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> stacking;   // bottom first
    {
        XErrorTrap trap(display);
        const int status = XGetWindowProperty(display, lookups_.root(), stackingAtom, 0, 4096, False, XA_WINDOW,
                                              &actualType, &format, &items, &after, &data);
        if (trap.sync() && status == Success && data && format == 32) {
            const auto* windows = reinterpret_cast<unsigned long*>(data);  // Xlib widens to long
            stacking.assign(windows, windows + items);
        }
    }
    if (data)
        XFree(data);
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        if (isOurs(display, *it) || !isApplicationWindow(display, *it))
            continue;
        if (auto described = describe(display, *it))
            return described;
    }
    return std::nullopt;
}

// A window the user works in: not a panel, dock, desktop or menu, and not minimised.
bool X11ActiveWindowTracker::isApplicationWindow(Display* display, unsigned long window)
{
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const auto type = cardinalProperty(display, window, typeAtom, XA_ATOM);
    if (type && *type != XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)
        && *type != XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False))
        return false;
    XWindowAttributes attributes{};
    XErrorTrap trap(display);
    const Status got = XGetWindowAttributes(display, window, &attributes);
    return trap.sync() && got && attributes.map_state == IsViewable;
}

std::unique_ptr<ActiveWindowTracker> makeX11ActiveWindowTracker()
{
    return std::make_unique<X11ActiveWindowTracker>();
}

} // namespace quib
