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
// ignored.
class X11ActiveWindowTracker final : public QObject, public ActiveWindowTracker {
public:
    explicit X11ActiveWindowTracker(DesktopEntries entries = DesktopEntries(),
                                    std::function<bool(unsigned long)> isOwnWindow = {});

    std::optional<ExternalWindow> lastExternalWindow() const override { return lastExternalWindow_; }

private:
    void readEvents();
    void activeWindowChanged();
    bool isOurs(unsigned long window) const;

    XConnection x_;
    DesktopEntries entries_;
    std::function<bool(unsigned long)> isOwnWindow_;
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned long activeAtom_ = 0;
    std::optional<ExternalWindow> lastExternalWindow_;
};

} // namespace quib
