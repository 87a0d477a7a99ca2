#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace quib {

// A display (monitor) in logical points of the whole desktop; the visible part excludes panels
// and docks.
struct DisplayInfo {
    QSizeF size;
    std::optional<QPointF> visibleOrigin;
    std::optional<QSizeF> visibleSize;
    QPointF origin; // top-left corner of the whole display
};

// How far `point` lies from the whole display (0 inside it).
double distanceTo(const DisplayInfo& display, QPointF point);

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual DisplayInfo primaryDisplay() const = 0;
    // The display that holds `point`, else the nearest one no farther than `reach`; nothing when
    // none is that near (the display there was unplugged, say).
    virtual std::optional<DisplayInfo> displayAt(QPointF point, double reach = 0) const = 0;
    virtual QPointF cursorPosition() const = 0;
    // `changed` runs, on the main thread and after the change, whenever a display comes, goes,
    // or changes its place or size. One listener; a later call replaces it.
    virtual void onDisplaysChanged(std::function<void()> changed) = 0;
};

std::unique_ptr<ScreenInfo> makeQtScreenInfo();

} // namespace quib
