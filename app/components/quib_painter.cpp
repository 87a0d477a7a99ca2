/*
 * Draws the character for a mood and a moment in time, with nothing remembered about the animation
 * itself: each pose is computed afresh from the seconds passed in. paint() has frameAt() turn mood
 * and time into a back-to-front list of parts in drawing units, then hands that list to one of two
 * routes. paintSprites() copies cached images of the parts at device pixel positions, while
 * paintShapes() draws the same parts as vectors when the transform or a changing scale rules
 * images out. The sprite cache and the last scale change inside const methods, so one painter must
 * not be used from two threads at once.
 */
#include "app/components/quib_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quib {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kPhases = 4;            // sprite positions per device pixel
constexpr int kSpinnerSteps = 180;    // cached spinner angles per turn

// Non-negative remainder.
double mod(double x, double m)
{
    // std::fmod keeps the sign of x, so a negative time would give a negative phase: mod(-0.5, 1)
    // turns -0.5 into 0.5.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

} // namespace

// One pose, in drawing units. The order of the parts is the painting order, so a part added later
// covers the earlier ones. The fullest pose is listening with 15 parts: shadow, two rings, two
// feet, two hands, body, four for the eyes, mouth and two cheeks.
struct QuibPainter::Frame {
    QPointF shake;
    QRectF body;
    std::array<PlacedPart, 24> parts;
    int count = 0;

    void add(QuibPart part, QPointF at, double value = 0, double opacity = 1)
    {
        // The assertion exists only in debug builds, so a pose that gains parts has to stay within
        // the array's 24 places.
        Q_ASSERT(count < int(parts.size()));
        parts[count++] = PlacedPart{part, at, value, opacity};
    }
};

QuibPainter::QuibPainter(const QuibStyle& style) : parts_(style) {}

QuibPainter::~QuibPainter() = default;

QuibPainter::Frame QuibPainter::frameAt(Mood mood, double t) const
{
    const QuibStyle& s = parts_.style();
    Frame f;
    const bool asleep = mood == Mood::sleeping;
    const bool shocked = mood == Mood::shocked;

    // Breathing stretches the body instead of moving it: at bob = 2 the top rises by 1.2 and the
    // height grows by 2, so the lower edge sinks by only 0.8. The eyes and the mouth hang from the
    // top and move with it, while the hands add bob to their own height.
    const double bob = asleep ? std::sin(t * 1.1) * 3 : std::sin(t * 2.1) * 2;
    const double top = s.bodyRestTop - 0.6 * bob;
    f.body = QRectF(s.bodyLeft, top, s.bodyRight - s.bodyLeft, s.bodyHeight + bob);
    if (shocked)
        f.shake = {std::sin(60 * t) * 2.5, std::cos(47 * t) * 1.5};

    f.add(QuibPart::shadow, {});

    if (mood == Mood::listening) {
        for (int i = 0; i < 2; ++i) {
            // The two rings run half a cycle apart. At t = 0 the first has outset 4 and opacity
            // 0.55, the second outset 12 and opacity 0.275; each has faded to nothing by outset
            // 20, so its jump back to the start does not show.
            const double m = mod(0.9 * t + 0.5 * i, 1.0);
            f.add(QuibPart::ring, {}, 4 + 16 * m, 0.55 * (1 - m));
        }
    }

    const bool steps = mood == Mood::talking || mood == Mood::walking;
    // The feet take the same offset with opposite signs, so one rises while the other sinks.
    const double step = steps ? std::sin(9 * t) * 2.5 : 0;
    f.add(QuibPart::foot, {s.footLeftX, s.footY + step});
    f.add(QuibPart::foot, {s.footRightX, s.footY - step});

    const bool waves = mood == Mood::talking || mood == Mood::loading || shocked;
    // A waving hand is held 6 to 26 units above its resting height, so it never drops to the
    // resting pose in mid-wave.
    f.add(QuibPart::hand, waves ? QPointF(s.handLeftX + 4 * std::sin(8 * t),
                                      bob + s.handY - (16 + 10 * std::sin(8 * t)))
                            : QPointF(s.handLeftX + 0.8 * std::sin(2 * t), bob + s.handY));
    f.add(QuibPart::hand, {s.handRightX, bob + s.handY + 2 * std::sin(2.2 * t)});

    f.add(QuibPart::body, f.body.topLeft(), f.body.height());

    // Eyes: closed for 0.15 s of every 3.6 s and always while asleep, never while shocked.
    const double eyeY = top + s.eyeDy;
    const bool closed = !shocked && (asleep || mod(t, 3.6) > 3.45);
    QPointF gaze;
    if (mood == Mood::thinking)
        gaze = {5, -5};
    else if (mood == Mood::loading)
        gaze = {std::cos(6 * t) * 5, std::sin(6 * t) * 5};
    else if (!shocked)
        gaze = {std::sin(0.7 * t) * 4, std::cos(0.5 * t) * 2};
    for (double x : {s.eyeLeftX, s.eyeRightX}) {
        if (closed) {
            f.add(asleep ? QuibPart::sleepingLid : QuibPart::lid, {x, eyeY});
        } else {
            f.add(shocked ? QuibPart::shockedEye : QuibPart::eye, {x, eyeY});
            // While shocked the gaze stays at zero, which keeps the pupils in the middle of the
            // eyes.
            f.add(shocked ? QuibPart::shockedPupil : QuibPart::pupil, QPointF(x, eyeY) + gaze);
        }
    }

    const QPointF mouth(s.mouthX, top + s.mouthDy);
    switch (mood) {
    case Mood::shocked:
        f.add(QuibPart::shockedMouth, mouth);
        break;
    case Mood::talking:
        f.add(QuibPart::talkingMouth, mouth, 4 + 9 * std::abs(std::sin(14 * t)));
        break;
    case Mood::thinking:
        f.add(QuibPart::straightMouth, mouth);
        break;
    case Mood::sleeping:
        f.add(QuibPart::sleepingMouth, mouth, 6 + 2 * std::sin(1.1 * t));
        break;
    case Mood::loading:
        f.add(QuibPart::dotMouth, mouth);
        break;
    case Mood::idle:
    case Mood::listening:
    case Mood::walking:
        f.add(QuibPart::smile, mouth);
        break;
    }

    if (mood == Mood::idle || mood == Mood::talking || mood == Mood::listening) {
        f.add(QuibPart::cheek, {s.cheekLeftX, mouth.y() + s.cheekDy});
        f.add(QuibPart::cheek, {s.cheekRightX, mouth.y() + s.cheekDy});
    }

    switch (mood) {
    case Mood::shocked:
        f.add(QuibPart::sweat, {});
        f.add(QuibPart::shockLinesLeft, {});
        f.add(QuibPart::shockLineRight, {});
        break;
    case Mood::thinking: {
        // Counts 0, 1, 2, 3 lit dots and starts again: at t = 1, floor(2.2) is 2, so the first two
        // dots are lit.
        const int lit = static_cast<int>(mod(std::floor(2.2 * t), 4.0));
        for (int i = 0; i < 3; ++i) {
            if (i < lit)
                f.add(QuibPart::litDot, s.dots[i]);
            else
                f.add(QuibPart::dimDot, s.dots[i], 0, s.dotDimOpacity);
        }
        break;
    }
    case Mood::sleeping:
        for (int j = 0; j < 3; ++j) {
            // The three letters follow the same two-second path a third of a cycle apart, each
            // growing as it travels and fading out before it starts over.
            const double m = mod(0.5 * t + j / 3.0, 1.0);
            f.add(QuibPart::z, s.zStart + s.zTravel * m, s.zStartPx + s.zGrowPx * m, 1 - m);
        }
        break;
    case Mood::loading:
        f.add(QuibPart::spinner, s.spinnerCentre, mod(6 * t, 2 * kPi));
        break;
    case Mood::idle:
    case Mood::listening:
    case Mood::talking:
    case Mood::walking:
        break;
    }
    return f;
}

// Returns the image of a part from the cache, drawing it on first use. The id holds neither the
// scale nor the value: the caller must empty the cache when the scale changes, and must pass a
// value derived from key, or an image made for another measure would be returned.
const QuibPainter::Sprite& QuibPainter::sprite(QuibPart part, double value, int key, int phaseX,
                                               int phaseY, double scale) const
{
    // The cast to 32 bits keeps a negative key from spreading its sign over the bits of the part
    // and the phases.
    const quint64 id = (quint64(part) << 48) | (quint64(phaseX) << 40) |
                       (quint64(phaseY) << 32) | quint32(key);
    if (const auto found = sprites_.find(id); found != sprites_.end())
        return found->second;

    const QRectF bounds = parts_.bounds(part, value);
    // One spare pixel on each side for antialiasing, one more for the quarter-pixel shift.
    const int left = static_cast<int>(std::floor(bounds.left() * scale)) - 1;
    // Bounds are relative to the part's own origin, so left and top are often negative. An edge
    // from -10.3 to 10.3 pixels gives left -12 and right 13, an image 25 pixels wide whose offset
    // puts it back around the origin.
    const int top = static_cast<int>(std::floor(bounds.top() * scale)) - 1;
    const int right = static_cast<int>(std::ceil(bounds.right() * scale)) + 2;
    const int bottom = static_cast<int>(std::ceil(bounds.bottom() * scale)) + 2;

    Sprite made;
    made.image = QImage(std::max(1, right - left), std::max(1, bottom - top),
                        QImage::Format_ARGB32_Premultiplied);
    made.image.fill(Qt::transparent);
    made.offset = {left, top};
    QPainter p(&made.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-left + double(phaseX) / kPhases, -top + double(phaseY) / kPhases);
    p.scale(scale, scale);
    parts_.draw(p, part, value);
    // The painter has to let go of the image before the image is moved into the cache.
    p.end();
    return sprites_.emplace(id, std::move(made)).first->second;
}

void QuibPainter::paint(QPainter& p, Mood mood, double tSec, double size) const
{
    // Written as a negation so that a NaN size is turned away too.
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(tSec))
        return;
    const Frame frame = frameAt(mood, tSec);

    const double k = size / parts_.style().designWidth;
    // The shake comes first, so it is measured in drawing units and grows with the size. The
    // device transform comes last and brings in the caller's transform and the screen's pixel
    // ratio.
    const QTransform toDevice = QTransform::fromTranslate(frame.shake.x(), frame.shake.y()) *
                                QTransform::fromScale(k, k) * p.deviceTransform();
    const double scale = toDevice.m11();
    // Cached images fit only an upright, evenly scaled drawing: rotation, shear, mirroring or
    // unequal scales go to the shapes.
    const bool plain = toDevice.type() <= QTransform::TxScale && scale > 0 &&
                       qFuzzyCompare(scale, toDevice.m22());
    // While the scale changes from call to call (a zoom), cached images would be thrown away at
    // once: draw shapes until it settles.
    const bool settled = lastScale_ == 0 || scale == lastScale_;
    // Scales 1, 1.1, 1.1 in a row give images, shapes, images. A single painter that alternates
    // between two sizes never settles and draws shapes each time, so each size shown side by side
    // wants its own painter.
    lastScale_ = scale;
    if (plain && settled)
        paintSprites(p, frame, toDevice);
    else
        paintShapes(p, frame, size);
}

// Draws the badge over the upper left of the character's square, from the painter's current
// origin. At size 150 its centre is (18, 15) and its radius 15.
void QuibPainter::paintListenOff(QPainter& p, double size) const
{
    if (!(size > 0) || !std::isfinite(size))
        return;
    const QuibStyle& style = parts_.style();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Badge of radius 1 at the origin, scaled to a fifth of Quib's width.
    const double r = size * 0.1;
    p.translate(size * 0.12, size * 0.1);
    p.scale(r, r);
    // Pen widths are in badge units as well, so 0.12 becomes 1.8 pixels at radius 15.
    p.setPen(QPen(QColor::fromRgba(style.shadow), 0.12));
    p.setBrush(QColor::fromRgba(style.white));
    p.drawEllipse(QPointF(0, 0), 1, 1);
    // The ear: its outer rim, open towards the cheek, and the curl inside.
    QPen ink(QColor::fromRgba(style.pupil), 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    QPainterPath rim;
    rim.moveTo(-0.38, -0.05);
    rim.cubicTo(-0.45, -0.6, 0.35, -0.75, 0.42, -0.2);
    rim.cubicTo(0.47, 0.15, 0.12, 0.25, 0.08, 0.45);
    rim.cubicTo(0.04, 0.68, -0.22, 0.72, -0.3, 0.5);
    p.drawPath(rim);
    QPainterPath curl;
    curl.moveTo(-0.15, -0.08);
    curl.cubicTo(-0.15, -0.35, 0.2, -0.35, 0.18, -0.1);
    curl.cubicTo(0.16, 0.05, 0.0, 0.08, 0.0, 0.2);
    p.drawPath(curl);
    // The stroke that crosses it out, in Quib's orange.
    p.setPen(QPen(QColor::fromRgba(style.darkOrange), 0.2, Qt::SolidLine, Qt::RoundCap));
    // Each end lies 0.88 from the centre and the round cap adds 0.1, so the stroke stays just
    // inside the badge's edge.
    p.drawLine(QPointF(-0.62, -0.62), QPointF(0.62, 0.62));
    p.restore();
}

void QuibPainter::paintShapes(QPainter& p, const Frame& frame, double size) const
{
    const QuibStyle& s = parts_.style();
    const double k = size / s.designWidth;
    const QPen ringPen(QColor::fromRgba(s.orange), s.thinStroke);
    p.save();
    // Part opacities multiply the one the caller has set, so a faded character fades as a whole.
    const double opacity = p.opacity();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(k, k);
    p.translate(frame.shake);
    const QTransform base = p.transform();

    for (int i = 0; i < frame.count; ++i) {
        const PlacedPart& part = frame.parts[i];
        p.setOpacity(opacity * part.opacity);
        if (part.part == QuibPart::ring) {
            const double d = part.value;
            const QRectF ring = frame.body.adjusted(-d, -d, d, d);
            const double r = QuibParts::fittedRadius(ring, s.bodyRadius + d);
            p.setTransform(base);
            p.setPen(ringPen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ring, r, r);
            continue;
        }
        // Set from base each time rather than translated further, so the offsets of the parts do
        // not add up.
        p.setTransform(QTransform::fromTranslate(part.at.x(), part.at.y()) * base);
        parts_.draw(p, part.part, part.value);
    }
    p.restore();
}

void QuibPainter::paintSprites(QPainter& p, const Frame& frame, const QTransform& toDevice) const
{
    const double scale = toDevice.m11();
    if (scale != spriteScale_) {
        // Sprite ids do not tell scales apart, so images of the old scale must go before the first
        // lookup.
        sprites_.clear();
        spriteScale_ = scale;
    }
    p.save();
    const double opacity = p.opacity();
    // From here on the painter's units are device pixels, so an image is copied pixel for pixel.
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());

    bool ringsDone = false;
    for (int i = 0; i < frame.count; ++i) {
        const PlacedPart& part = frame.parts[i];
        if (part.part == QuibPart::ring) {
            p.setOpacity(opacity);
            // The first ring paints them all, which keeps them at their place in the order, behind
            // the body. Only the caller's opacity is set here because each ring brings its own.
            if (!ringsDone)
                paintRings(p, frame, toDevice);
            ringsDone = true;
            continue;
        }
        const QPointF at = toDevice.map(part.at);
        // Splits the position into a whole pixel and a quarter step: 10.6 becomes 10 and phase 2,
        // drawn at 10.5. Rounding down keeps the fraction positive left of zero too, so -0.3
        // becomes -1 and phase 3.
        int x = static_cast<int>(std::floor(at.x()));
        int y = static_cast<int>(std::floor(at.y()));
        int phaseX = static_cast<int>(std::lround((at.x() - x) * kPhases));
        int phaseY = static_cast<int>(std::lround((at.y() - y) * kPhases));
        // A fraction of 0.9 rounds to phase 4, which is phase 0 of the next pixel.
        if (phaseX == kPhases) {
            ++x;
            phaseX = 0;
        }
        if (phaseY == kPhases) {
            ++y;
            phaseY = 0;
        }

        // Varying measures are rounded to a quarter device pixel (angles to 2 degrees).
        int key = 0;
        double value = part.value;
        // The value is rebuilt from the rounded key so that the image matches its id: at scale 2 a
        // measure of 6.3 gives key 50 and is drawn as 6.25. A part whose value varies needs a case
        // here; under key 0 its first image would be reused for every value.
        switch (part.part) {
        case QuibPart::body:
        case QuibPart::talkingMouth:
        case QuibPart::sleepingMouth:
        case QuibPart::z:
            key = static_cast<int>(std::lround(part.value * scale * kPhases));
            value = key / (scale * kPhases);
            break;
        case QuibPart::spinner:
            // The remainder folds the last half step of the turn onto angle 0: 179.6 rounds to 180
            // and becomes 0.
            key = static_cast<int>(std::lround(part.value / (2 * kPi) * kSpinnerSteps)) %
                  kSpinnerSteps;
            value = key * 2 * kPi / kSpinnerSteps;
            break;
        default:
            break;
        }
        const Sprite& image = sprite(part.part, value, key, phaseX, phaseY, scale);
        p.setOpacity(opacity * part.opacity);
        p.drawImage(QPoint(x, y) + image.offset, image.image);
    }
    p.restore();
}

// Both rings go through one raster pass, so they cost little more than one.
void QuibPainter::paintRings(QPainter& p, const Frame& frame, const QTransform& toDevice) const
{
    // Expects the painter's units to be device pixels already, as paintSprites() sets them.
    const QuibStyle& s = parts_.style();
    const double scale = toDevice.m11();
    const double r0 = QuibParts::fittedRadius(frame.body, s.bodyRadius);
    // The core is the body shrunk by its corner radius on every side. A ring is then given by its
    // distance from the core, the corner radius plus its outset, which rounds its corners around
    // the same centres as the body's.
    const QRectF core = toDevice.mapRect(frame.body.adjusted(r0, r0, -r0, -r0));
    std::array<RingRaster::Ring, 2> rings{};
    std::size_t count = 0;
    // Stops when the array is full, so a third ring in a pose would not be painted on this route.
    for (int i = 0; i < frame.count && count < rings.size(); ++i) {
        const PlacedPart& part = frame.parts[i];
        if (part.part == QuibPart::ring)
            rings[count++] = {(r0 + part.value) * scale, part.opacity};
    }
    ringRaster_.paint(p, core, s.thinStroke * scale, s.orange,
                      std::span<const RingRaster::Ring>(rings.data(), count));
}

} // namespace quib
