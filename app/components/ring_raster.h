#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <span>

class QPainter;

namespace quib {

// Outlines around a rounded rectangle, rasterised straight into an image. Each outline is the set
// of points at one distance from the rectangle's core (the rectangle less its corner radius), so a
// pixel's coverage follows from its distance. The outlines are symmetric about the core's centre,
// which is put on a half pixel, so one quarter is computed and mirrored. Far cheaper than stroking
// large translucent outlines with QPainter.
class RingRaster {
public:
    struct Ring {
        double radius;    // distance from the core, device pixels
        double opacity;   // 0..1
    };

    // Paints `rings` around `core` (device pixels; may be empty, i.e. a line or a point) with a
    // stroke `strokePx` wide in `colour`. `p` must be set to device pixels. Nothing happens for
    // no rings. The image is kept between calls.
    void paint(QPainter& p, const QRectF& core, double strokePx, QRgb colour,
               std::span<const Ring> rings);

private:
    QImage canvas_;
};

} // namespace quib
