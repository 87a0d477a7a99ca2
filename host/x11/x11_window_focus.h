#pragma once

#include "host/x11/window_focus.h"
#include "host/x11/x_connection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace quib {

// WindowFocus on a private X connection. The focus is looked up every few milliseconds (the
// input focus inside the window or one of its children counts); the request is repeated now
// and then, since a window manager may ignore one that comes while it is busy, and after
// half a second the input focus is also set directly.
class X11WindowFocus final : public QObject, public WindowFocus {
public:
    X11WindowFocus();
    ~X11WindowFocus() override;

    void focus(unsigned long window, std::chrono::milliseconds limit,
               std::function<void(bool)> done) override;

private:
    bool exists(unsigned long window) const;
    bool hasFocus(unsigned long window) const;
    unsigned long serverTime();
    // Asks the window manager; `direct` also sets the input focus itself.
    void requestFocus(unsigned long window, bool direct);
    void check();
    void finish(bool focused);

    XConnection x_;
    QTimer poll_;
    QElapsedTimer sinceRequest_;
    QElapsedTimer elapsed_;
    unsigned long window_ = 0;
    unsigned long clockWindow_ = 0;   // a hidden window of ours, for the server's time
    std::chrono::milliseconds limit_{0};
    std::function<void(bool)> done_;
};

} // namespace quib
