#pragma once

#include "app/components/quib_style.h"
#include "app/components/soft_shadow.h"

#include <QBrush>
#include <QPainterPath>
#include <QPen>

class QPainter;

namespace quib {

// The shapes Quib is made of, in drawing order within a frame.
enum class QuibPart : quint8 {
    shadow, ring, foot, hand, body, eye, shockedEye, pupil, shockedPupil, lid, sleepingLid,
    smile, straightMouth, dotMouth, shockedMouth, talkingMouth, sleepingMouth, cheek, sweat,
    shockLinesLeft, shockLineRight, litDot, dimDot, z, spinner,
};

// One part placed in a frame.
struct PlacedPart {
    QuibPart part = QuibPart::shadow;
    QPointF at;          // the anchor, in design units
    double value = 0;    // the one measure that varies: body height, mouth height, "z" size,
                         // ring distance or spinner angle (radians, clockwise)
    double opacity = 1;
};

// Draws single parts around their anchors, with the pens, brushes and paths prepared once.
// Needs a QGuiApplication (for the glyph of the sleeping "z").
class QuibParts {
public:
    explicit QuibParts(const QuibStyle& style);

    // Draws `part` with its anchor at the origin of `p`, in design units. Rings are not drawn
    // here: they follow the body's outline (see fittedRadius).
    void draw(QPainter& p, QuibPart part, double value) const;
    // Where `part` can paint relative to its anchor, strokes included.
    QRectF bounds(QuibPart part, double value) const;

    // The corner radius of a rounded rectangle, shrunk to fit so that a body shorter than twice
    // its radius stays round at both ends.
    static double fittedRadius(const QRectF& rect, double radius);

    const QuibStyle& style() const { return style_; }

private:
    // "z" at a reference size with its top-left at the origin.
    static const QPainterPath& zGlyph();

    QuibStyle style_;
    SoftShadow shadow_;
    QPainterPath closedEye_;      // relative to the eye's centre
    QPainterPath sleepingEye_;
    QPainterPath smile_;          // relative to (mouthX, mouth reference height)
    QPainterPath sweatDrop_;
    QPen darkPen4_;               // hands and feet
    QPen darkPen45_;              // body
    QPen orangePen3_;             // eye rims, sleeping mouth, shock lines
    QPen orangePen4_;             // closed eyes, spinner
    QPen orangePen45_;            // straight mouth and smile
    QBrush bodyBrush_;
    QBrush cheekBrush_;
};

} // namespace quib
