#pragma once

#include "app/components/quib_parts.h"
#include "app/components/ring_raster.h"
#include "app/controller/enums.h"

#include <QImage>

#include <unordered_map>

class QPainter;

namespace quib {

// Draws one frame of Quib from the mood, the time and the size alone.
//
// Each frame is a list of parts (shadow, feet, hands, body, eyes, mouth, ...) placed for that
// moment. When the painter maps the design space to the device by a plain scale and offset, and
// the scale is the one of the previous call, each part is copied from a small image drawn once
// per scale, shape and quarter-pixel position, and the listening rings are rasterised directly;
// that costs a fraction of drawing the curves again. Otherwise the parts are drawn as shapes. The
// two ways give the same picture up to placing parts to a quarter of a device pixel.
//
// Not thread-safe: the image cache is shared by the calls of one painter. Needs a
// QGuiApplication (for the glyph of the sleeping "z").
class QuibPainter {
public:
    explicit QuibPainter(const QuibStyle& style = QuibStyle{});
    ~QuibPainter();

    // Draws Quib in `mood` at `tSec` seconds into the rectangle (0, 0, size, 0.86 size) of the
    // painter's current coordinates, antialiased. Parts that rise above the body (spinner,
    // thinking dots, "z") may reach a few units above y = 0. The painter's state is restored
    // afterwards. A size of zero or less, or a size or time that is not finite, draws nothing.
    void paint(QPainter& p, Mood mood, double tSec, double size) const;

    const QuibStyle& style() const { return parts_.style(); }

    // The sign that Quib does not listen: a crossed-out ear on a white badge at the top left of
    // Quib drawn at `size` (same coordinates as paint()). The painter's state is restored.
    void paintListenOff(QPainter& p, double size) const;

private:
    struct Frame;
    struct Sprite {
        QImage image;
        QPoint offset;   // of the image's top-left corner from the part's anchor pixel
    };

    Frame frameAt(Mood mood, double t) const;
    void paintShapes(QPainter& p, const Frame& frame, double size) const;
    void paintSprites(QPainter& p, const Frame& frame, const QTransform& toDevice) const;
    void paintRings(QPainter& p, const Frame& frame, const QTransform& toDevice) const;
    const Sprite& sprite(QuibPart part, double value, int key, int phaseX, int phaseY,
                         double scale) const;

    QuibParts parts_;
    mutable std::unordered_map<quint64, Sprite> sprites_;
    mutable double spriteScale_ = 0;   // the device scale the cached images are drawn at
    mutable double lastScale_ = 0;     // the device scale of the previous call
    mutable RingRaster ringRaster_;
};

} // namespace quib
