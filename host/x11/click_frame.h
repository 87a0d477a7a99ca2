#pragma once

#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>

namespace quib {

// Shows the user, for a moment and on top of everything, where a click is about to land: a
// frame around a box of the screen that never takes the pointer or the keyboard. Escape
// pressed meanwhile calls the click off. Main thread only.
class ClickFrame {
public:
    virtual ~ClickFrame() = default;

    // Frames `boxPt` (points of the whole desktop, as window geometry and clicks use them) for
    // `duration`, then hides it and calls `done(true)`; `done(false)` when Escape or cancel()
    // came first. Showing a frame while one is up ends that one as called off. `done` runs
    // once, on the main thread, never inside this call.
    virtual void show(const QRectF& boxPt, std::chrono::milliseconds duration,
                      std::function<void(bool shownToEnd)> done) = 0;
    // Hides the frame that is up, calling it off; nothing when none is.
    virtual void cancel() = 0;
};

// A frame window of ours with Escape grabbed on the X root window while it shows; without
// the grab (another client holds Escape) only cancel() calls the click off.
std::unique_ptr<ClickFrame> makeX11ClickFrame();
// A frame window that takes the keyboard while it shows and hears Escape itself: for desktops
// where no client may grab a key (Wayland). The caller gives the keyboard back afterwards.
std::unique_ptr<ClickFrame> makeKeyboardClickFrame();

} // namespace quib
