/*
 * Draws one part of Quib around its own anchor and tells how far around that anchor it can paint.
 * The constructor turns the style's measures into pens, brushes, paths and a blurred shadow image
 * once, so that drawing a part only selects and uses them. draw() and bounds() switch over the
 * same parts and read the same `value`, so a change to a shape or stroke in one has to be matched
 * in the other. Parts of a fixed size ignore `value`.
 */
#include "app/components/quib_parts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <numbers>

namespace quib {

namespace {

constexpr double kPi = std::numbers::pi;
// Both draw() and bounds() divide by this, so a "z" of size 14 is the prepared path scaled by
// 0.14.
constexpr double kGlyphPx = 100;   // the "z" is prepared at this size and scaled

// Round caps and joins matter for the open strokes, such as the lids, smile and spinner. The dark
// pens are built without them because they outline closed shapes, which have no ends.
QPen roundPen(QRgb colour, double width)
{
    return QPen(QColor::fromRgba(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawCircle(QPainter& p, QPointF centre, double radius)
{
    p.drawEllipse(centre, radius, radius);
}

QRectF square(double halfSide)
{
    return {-halfSide, -halfSide, 2 * halfSide, 2 * halfSide};
}

} // namespace

// Made when first drawn, not with the parts: the first text starts the font system, which takes
// milliseconds that a character without a "z" (the first frame's, say) need not wait for.
const QPainterPath& QuibParts::zGlyph()
{
    // Built by the first call and then shared by all instances.
    static const QPainterPath glyph = [] {
        QFont font;
        font.setPixelSize(static_cast<int>(kGlyphPx));
        font.setWeight(QFont::Black);
        QPainterPath path;
        // addText() takes the y of the baseline, so the font's ascent is passed to bring the top
        // of the text line to y = 0.
        path.addText(0, QFontMetricsF(font).ascent(), font, QStringLiteral("z"));
        return path;
    }();
    return glyph;
}

// The smallest of the three wins: a body 168 wide and 120 high keeps a radius of 60, while one 100
// high gets 50.
double QuibParts::fittedRadius(const QRectF& r, double radius)
{
    return std::min({radius, r.width() / 2, r.height() / 2});
}

QuibParts::QuibParts(const QuibStyle& style)
    : style_(style),
      darkPen4_(QColor::fromRgba(style.darkOrange), style.limbStroke),
      darkPen45_(QColor::fromRgba(style.darkOrange), style.bodyStroke),
      orangePen3_(roundPen(style.orange, style.thinStroke)),
      orangePen4_(roundPen(style.orange, style.lineStroke)),
      orangePen45_(roundPen(style.orange, style.mouthStroke))
{
    // The oval keeps its absolute place in the design, so an anchor of (0, 0) puts the shadow
    // under the feet. With three sigmas (18 units) of blur on each side, the 130 x 14 oval gives a
    // rectangle of 166 x 50.
    QPainterPath oval;
    oval.addEllipse(style.shadowCentre, style.shadowWidth / 2, style.shadowHeight / 2);
    // One pixel per unit is plenty: the blur hides any scaling.
    shadow_ = makeSoftShadow(oval, QColor::fromRgba(style.shadow), style.shadowSigma, 1.0);

    // A quadratic curve with level ends sinks to half the depth of its control point: a sag of 4
    // lowers the lid's middle by 2 units, and 8 lowers it by 4.
    const double w = style.closedEyeHalfWidth;
    closedEye_.moveTo(-w, 0);
    closedEye_.quadTo(0, style.closedEyeSag, w, 0);
    sleepingEye_.moveTo(-w, 0);
    sleepingEye_.quadTo(0, style.sleepingEyeSag, w, 0);

    // The ends sit at -2 and the control point at 17, so the middle of the smile reaches (-2 + 2 *
    // 17 - 2) / 4 = 7.5.
    smile_.moveTo(-style.smileHalfWidth, style.smileEndDy);
    smile_.quadTo(0, style.smileControlDy, style.smileHalfWidth, style.smileEndDy);

    // Two curves, down the right side and back up the left, in absolute design coordinates like
    // the shadow. Each side bulges 4 units, half the way to its control point.
    sweatDrop_.moveTo(style.sweatTop);
    sweatDrop_.quadTo(style.sweatRightControl, style.sweatBottom);
    sweatDrop_.quadTo(style.sweatLeftControl, style.sweatTop);
    sweatDrop_.closeSubpath();

    // The gradient runs from 0 to 1 over the bounding box of whatever is filled, so one brush fits
    // the body at every height.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor::fromRgba(style.bodyTop));
    gradient.setColorAt(1, QColor::fromRgba(style.bodyBottom));
    bodyBrush_ = QBrush(gradient);

    QColor cheek = QColor::fromRgba(style.orange);
    cheek.setAlphaF(static_cast<float>(style.cheekOpacity));
    cheekBrush_ = QBrush(cheek);
}

// Changes the pen and brush of `p`, and for the "z" its scale too, without restoring them. Each
// case sets the pen and brush that its own shapes use, so the order of calls does not matter for
// those.
void QuibParts::draw(QPainter& p, QuibPart part, double value) const
{
    const QuibStyle& s = style_;
    const QColor white = QColor::fromRgba(s.white);
    const QColor orange = QColor::fromRgba(s.orange);
    const double v = value;

    switch (part) {
    case QuibPart::shadow:
        // The image is stretched over its rectangle in design units, whatever its pixel size.
        p.drawImage(shadow_.rect, shadow_.image);
        break;
    case QuibPart::ring:   // drawn around the body by the painter
        break;
    case QuibPart::foot:
        p.setPen(darkPen4_);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(-s.footWidth / 2, -s.footHeight / 2, s.footWidth, s.footHeight),
                          s.footRadius, s.footRadius);
        break;
    case QuibPart::hand:
        p.setPen(darkPen4_);
        p.setBrush(white);
        drawCircle(p, {}, s.handRadius);
        break;
    case QuibPart::body: {
        // The anchor is the body's top-left corner, not its centre, and `v` is the height. The
        // radius is fitted on each call because it depends on `v`: 110 high gives 55.
        const QRectF body(0, 0, s.bodyRight - s.bodyLeft, v);
        const double r = fittedRadius(body, s.bodyRadius);
        p.setPen(darkPen45_);
        p.setBrush(bodyBrush_);
        p.drawRoundedRect(body, r, r);
        break;
    }
    case QuibPart::eye:
    case QuibPart::shockedEye:
        p.setPen(orangePen3_);
        p.setBrush(white);
        drawCircle(p, {}, part == QuibPart::eye ? s.eyeRadius : s.shockedEyeRadius);
        break;
    case QuibPart::pupil:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(s.pupil));
        drawCircle(p, {}, s.pupilRadius);
        // The highlight goes on after the pupil, or the pupil would cover it.
        p.setBrush(white);
        drawCircle(p, s.highlightOffset, s.highlightRadius);
        break;
    case QuibPart::shockedPupil:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(s.pupil));
        drawCircle(p, {}, s.shockedPupilRadius);
        break;
    case QuibPart::lid:
    case QuibPart::sleepingLid:
        p.setPen(orangePen4_);
        p.setBrush(Qt::NoBrush);
        p.drawPath(part == QuibPart::lid ? closedEye_ : sleepingEye_);
        break;
    case QuibPart::smile:
        p.setPen(orangePen45_);
        p.setBrush(Qt::NoBrush);
        p.drawPath(smile_);
        break;
    case QuibPart::straightMouth:
        p.setPen(orangePen45_);
        p.drawLine(QPointF(-s.thinkingMouthHalfWidth, s.thinkingMouthDy),
                   QPointF(s.thinkingMouthHalfWidth, s.thinkingMouthDy));
        break;
    case QuibPart::dotMouth:
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        drawCircle(p, {0, s.loadingMouthDy}, s.loadingMouthRadius);
        break;
    case QuibPart::shockedMouth:
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.drawEllipse(QPointF(0, s.shockedMouthDy), s.shockedMouth.width() / 2,
                      s.shockedMouth.height() / 2);
        // The inside is painted over the lips. It spans 4 to 18 within an outer 5 above to 21
        // below the reference height, which leaves the upper lip thicker.
        p.setBrush(QColor::fromRgba(s.mouthInside));
        p.drawEllipse(QPointF(0, s.shockedMouthInsideDy), s.shockedMouthInside.width() / 2,
                      s.shockedMouthInside.height() / 2);
        break;
    case QuibPart::talkingMouth:
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        // `v` is the full height and the centre stays put, so the mouth opens up and down alike: a
        // height of 10 spans -2 to 8.
        p.drawEllipse(QPointF(0, s.talkingMouthDy), s.talkingMouthWidth / 2, v / 2);
        break;
    case QuibPart::sleepingMouth:
        p.setPen(orangePen3_);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, s.sleepingMouthDy), s.sleepingMouthWidth / 2, v / 2);
        break;
    case QuibPart::cheek:
        p.setPen(Qt::NoPen);
        p.setBrush(cheekBrush_);
        drawCircle(p, {}, s.cheekRadius);
        break;
    case QuibPart::sweat:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(s.sweat));
        p.drawPath(sweatDrop_);
        break;
    case QuibPart::shockLinesLeft:
        p.setPen(orangePen3_);
        // The first two entries are the left lines and the third is the right one; bounds() relies
        // on the same split. They too are in absolute design coordinates.
        p.drawLines(s.shockLines, 2);
        break;
    case QuibPart::shockLineRight:
        p.setPen(orangePen3_);
        p.drawLine(s.shockLines[2]);
        break;
    case QuibPart::litDot:
    case QuibPart::dimDot:
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        drawCircle(p, {}, part == QuibPart::litDot ? s.dotLitRadius : s.dotDimRadius);
        break;
    case QuibPart::z:
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.scale(v / kGlyphPx, v / kGlyphPx);
        p.drawPath(zGlyph());
        break;
    case QuibPart::spinner: {
        // Angles grow clockwise here (y points down); Qt's arcs count counter-clockwise in
        // sixteenths of a degree.
        constexpr double kSixteenths = 180 / kPi * 16;
        const double half = s.spinnerSize / 2;
        p.setPen(orangePen4_);
        p.setBrush(Qt::NoBrush);
        // Qt measures from three o'clock, so v = pi / 2 gives -1440 and starts the arc at the
        // bottom. The span is 1.4 * 180 = 252 degrees, also clockwise.
        p.drawArc(square(half), -qRound(v * kSixteenths), -qRound(1.4 * kPi * kSixteenths));
        break;
    }
    }
}

// Where a part can paint, relative to its anchor, strokes included.
QRectF QuibParts::bounds(QuibPart part, double value) const
{
    const QuibStyle& s = style_;
    const double v = value;
    switch (part) {
    case QuibPart::shadow:
        return shadow_.rect;
    case QuibPart::ring:
        return {};
    case QuibPart::foot:
        // A stroke lies half outside its outline, so widening by the full stroke width leaves the
        // other half to spare. Filled parts without a pen get no margin.
        return QRectF(-s.footWidth / 2, -s.footHeight / 2, s.footWidth, s.footHeight)
            .adjusted(-s.limbStroke, -s.limbStroke, s.limbStroke, s.limbStroke);
    case QuibPart::hand:
        return square(s.handRadius + s.limbStroke);
    case QuibPart::body:
        return QRectF(0, 0, s.bodyRight - s.bodyLeft, v)
            .adjusted(-s.bodyStroke, -s.bodyStroke, s.bodyStroke, s.bodyStroke);
    case QuibPart::eye:
        return square(s.eyeRadius + s.thinStroke);
    case QuibPart::shockedEye:
        return square(s.shockedEyeRadius + s.thinStroke);
    case QuibPart::pupil:
        // The highlight needs no room of its own: its farthest point is about 3.5 + 2.4 = 5.9 from
        // the centre, within the radius of 7.
        return square(s.pupilRadius);
    case QuibPart::shockedPupil:
        return square(s.shockedPupilRadius);
    case QuibPart::lid:
        // The control points' rectangle encloses the curve and is a little larger. The literal
        // margins here and for the smile and straight mouth do not follow the style, so they must
        // stay at least half of lineStroke and mouthStroke.
        return closedEye_.controlPointRect().adjusted(-4, -4, 4, 4);
    case QuibPart::sleepingLid:
        return sleepingEye_.controlPointRect().adjusted(-4, -4, 4, 4);
    case QuibPart::smile:
        return smile_.controlPointRect().adjusted(-5, -5, 5, 5);
    case QuibPart::straightMouth:
        return QRectF(-s.thinkingMouthHalfWidth, s.thinkingMouthDy, 2 * s.thinkingMouthHalfWidth, 0)
            .adjusted(-5, -5, 5, 5);
    case QuibPart::dotMouth:
        return square(s.loadingMouthRadius).translated(0, s.loadingMouthDy);
    case QuibPart::shockedMouth:
        return QRectF(-s.shockedMouth.width() / 2, s.shockedMouthDy - s.shockedMouth.height() / 2,
                      s.shockedMouth.width(), s.shockedMouth.height());
    case QuibPart::talkingMouth:
        return QRectF(-s.talkingMouthWidth / 2, s.talkingMouthDy - v / 2, s.talkingMouthWidth, v);
    case QuibPart::sleepingMouth:
        return QRectF(-s.sleepingMouthWidth / 2, s.sleepingMouthDy - v / 2, s.sleepingMouthWidth, v)
            .adjusted(-s.thinStroke, -s.thinStroke, s.thinStroke, s.thinStroke);
    case QuibPart::cheek:
        return square(s.cheekRadius);
    case QuibPart::sweat:
        return sweatDrop_.controlPointRect();
    case QuibPart::shockLinesLeft:
    case QuibPart::shockLineRight: {
        const int first = part == QuibPart::shockLinesLeft ? 0 : 2;
        const int last = part == QuibPart::shockLinesLeft ? 1 : 2;
        QRectF r(s.shockLines[first].p1(), s.shockLines[first].p2());
        // The first line runs from (14, 40) to (4, 34), which gives a negative width and height
        // until normalised. The two left lines together cover x 2 to 14 and y 34 to 52 before the
        // stroke is added.
        for (int i = first; i <= last; ++i)
            r |= QRectF(s.shockLines[i].p1(), s.shockLines[i].p2()).normalized();
        return r.normalized().adjusted(-s.thinStroke, -s.thinStroke, s.thinStroke, s.thinStroke);
    }
    case QuibPart::litDot:
        return square(s.dotLitRadius);
    case QuibPart::dimDot:
        return square(s.dotDimRadius);
    case QuibPart::z: {
        // This is the box of the letter's own outline, and asking for it also builds the glyph if
        // it was not drawn yet.
        const QRectF glyph = zGlyph().boundingRect();
        const double k = v / kGlyphPx;
        return {glyph.x() * k, glyph.y() * k, glyph.width() * k, glyph.height() * k};
    }
    case QuibPart::spinner:
        // The whole circle is covered, so the bounds are the same at every angle.
        return square(s.spinnerSize / 2 + s.lineStroke);
    }
    // Reached only for a value that is no enumerator, as each case above returns.
    return {};
}

} // namespace quib
