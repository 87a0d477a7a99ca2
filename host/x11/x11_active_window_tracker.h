#pragma once

#include "host/x11/active_window_tracker.h"
#include "host/x11/desktop_entries.h"
#include "host/x11/x_connection.h"

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace quib {

// ActiveWindowTracker over PropertyNotify events of the root window on a private X connection.
// A window counts as ours when it is one of this process's Qt windows, its _NET_WM_PID names
// this process, or `isOwnWindow` says so. Activations of windows that are already gone are
// ignored. Before any other window was seen active (Quib took the front before it started
// tracking, or the other window was there before Quib), the last one is the topmost other
// application window in the window manager's stacking order. The last window is looked at again
// when asked for, so that a new window given a closed one's id is named as it is.
class X11ActiveWindowTracker final : public QObject, public ActiveWindowTracker {
public:
    explicit X11ActiveWindowTracker(DesktopEntries entries = DesktopEntries(),
                                    std::function<bool(unsigned long)> isOwnWindow = {});

    std::optional<ExternalWindow> lastExternalWindow() const override;

private:
    void readEvents();
    void activeWindowChanged();
    bool isOurs(Display* display, unsigned long window) const;
    // The window with its application's name; nothing when it is gone.
    std::optional<ExternalWindow> describe(Display* display, unsigned long window) const;
    std::optional<ExternalWindow> topmostOtherWindow() const;
    static bool isApplicationWindow(Display* display, unsigned long window);

    XConnection x_;
    // For looking things up outside the event handler: a round trip on `x_` would read its
    // events off the socket where the notifier never sees them.
    XConnection lookups_;
    mutable DesktopEntries entries_;   // reads the entries on first use
    std::function<bool(unsigned long)> isOwnWindow_;
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned long activeAtom_ = 0;
    std::optional<ExternalWindow> lastExternalWindow_;
};

} // namespace quib
