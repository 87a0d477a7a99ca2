#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace quib {

// A shape filled with one colour and blurred, to be drawn as a soft shadow.
struct SoftShadow {
    QImage image;   // premultiplied; covers `rect` at the requested resolution
    QRectF rect;    // where the image goes, in the shape's own units

    bool isNull() const { return image.isNull(); }
};

// Fills `shape` with `colour` and applies a Gaussian blur of `sigma` (shape units), rendered at
// `pixelsPerUnit`. The image reaches 3 sigma beyond the shape on every side. An empty shape or a
// non-positive resolution gives a null result.
SoftShadow makeSoftShadow(const QPainterPath& shape, QColor colour, double sigma,
                          double pixelsPerUnit);

} // namespace quib
