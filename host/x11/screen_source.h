#pragma once

#include "host/x11/desktop_space.h"
#include "host/x11/ocr_result.h"

#include <QImage>
#include <QSizeF>

#include <QString>

#include <functional>
#include <variant>

namespace quib {

// A picture of the screen without our own windows.
struct Screenshot {
    QImage image;                // as captured, at `pixelsPerPoint`
    double pixelsPerPoint = 1;   // image pixels per display point
    QSizeF sizePt;               // the picture's size in points
    // The monitors in the picture, its pixel (0, 0) being the desktop's. Empty: one monitor
    // at the desktop's origin, the picture's size at `pixelsPerPoint`.
    DesktopSpace space;
};

using GrabOutcome = std::variant<Screenshot, CaptureError>;

// Where screen pictures come from.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Whether this process may read the screen at all (no prompt is shown).
    virtual bool canCapture() const = 0;
    // Takes a picture; `done` runs later on the main thread, once, with the picture or a
    // "CAPTURE_FAILED" error. Requests that overlap may share one picture.
    virtual void grab(std::function<void(GrabOutcome)> done) = 0;
    // Whether the desktop has let this process read the screen. Where nothing asks the user,
    // the same as canCapture().
    virtual bool granted() const { return canCapture(); }
    // Asks the desktop for it (it may show a dialog); `done` runs once with the answer and a
    // Spanish reason when it is no. Where nothing asks the user, answers at once.
    virtual void requestAccess(std::function<void(bool, QString)> done) { done(granted(), QString()); }
};

} // namespace quib
