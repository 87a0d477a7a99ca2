#pragma once

#include "host/x11/x_connection.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quib {

// Whether some client owns an X selection, and a call whenever that changes: a compositing
// manager owns "_NET_WM_CM_S<screen>" while it runs, an XEmbed tray "_NET_SYSTEM_TRAY_S<screen>".
// Watches on a private connection (XFixes selection events). Without an X server, or without
// XFixes, it reads the owner once and never calls. Main thread only.
class X11SelectionWatch final : public QObject {
public:
    // `prefix` + the default screen's number names the selection.
    X11SelectionWatch(const char* prefix, std::function<void(bool owned)> onChange);
    ~X11SelectionWatch() override;

    bool owned() const { return owned_; }

private:
    void readEvents();
    bool readOwner() const;

    XConnection x_;
    unsigned long selection_ = 0;
    int notifyEvent_ = -1;  // the XFixes selection event's type on this connection
    bool owned_ = false;
    std::function<void(bool)> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace quib
