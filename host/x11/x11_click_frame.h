#pragma once

#include "host/x11/click_frame.h"
#include "host/x11/frame_window.h"
#include "host/x11/x_connection.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <vector>

namespace quib {

// ClickFrame with a FrameWindow, and Escape grabbed on the root window of a private X
// connection while the frame shows (released as soon as it hides): with any modifiers, or
// alone when another client holds a combination with Escape.
class X11ClickFrame final : public QObject, public ClickFrame {
public:
    X11ClickFrame();
    ~X11ClickFrame() override;

    void show(const QRectF& boxPt, std::chrono::milliseconds duration,
              std::function<void(bool)> done) override;
    void cancel() override { finish(false); }

private:
    void grabEscape();
    void releaseEscape();
    void readEvents();
    void finish(bool shownToEnd);

    XConnection x_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<FrameWindow> window_;   // made for the first frame
    QTimer timer_;
    std::function<void(bool)> done_;
    unsigned escapeKeycode_ = 0;
    std::vector<unsigned> grabbedModifiers_;   // the Escape combinations held now
};

} // namespace quib
