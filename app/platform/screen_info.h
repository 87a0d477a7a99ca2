#pragma once

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace quib {

// The primary display in logical points; the visible part excludes panels and docks.
struct DisplayInfo {
    QSizeF size;
    std::optional<QPointF> visibleOrigin;
    std::optional<QSizeF> visibleSize;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual DisplayInfo primaryDisplay() const = 0;
    virtual QPointF cursorPosition() const = 0;
};

std::unique_ptr<ScreenInfo> makeQtScreenInfo();

} // namespace quib
