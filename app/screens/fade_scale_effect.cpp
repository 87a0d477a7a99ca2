/*
 * Paints a widget through a pixmap with a given opacity, scale and shift. setFrame() stores one
 * frame and asks for a repaint; draw() and boundingRectFor() share transformFor(), so the area
 * reported always matches what is drawn.
 */
#include "app/screens/fade_scale_effect.h"

#include <QPainter>

#include <algorithm>

namespace quib {

FadeScaleEffect::FadeScaleEffect(QPointF originFraction, QObject* parent)
    : QGraphicsEffect(parent), origin_(originFraction)
{
}

void FadeScaleEffect::setFrame(double opacity, double scale, QPointF offset)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    scale_ = std::max(0.0, scale);
    offset_ = offset;
    // The bounding rectangle depends on the scale and the offset, so Qt must be told before the
    // repaint or it would clip to the old one.
    updateBoundingRect();
    update();
}

// Read from the last step to the first: move the origin to zero, scale, move back with the offset.
// With a 100 x 100 source at zero, origin (0.5, 0.5) and scale 0.5, the corner (0, 0) lands on
// (25, 25).
QTransform FadeScaleEffect::transformFor(const QRectF& source) const
{
    const QPointF o(source.left() + origin_.x() * source.width(),
                    source.top() + origin_.y() * source.height());
    QTransform t;
    t.translate(o.x() + offset_.x(), o.y() + offset_.y());
    t.scale(scale_, scale_);
    t.translate(-o.x(), -o.y());
    return t;
}

QRectF FadeScaleEffect::boundingRectFor(const QRectF& rect) const
{
    // The overshoot of a springy scale reaches past the widget's own rectangle.
    return rect.united(transformFor(rect).mapRect(rect));
}

void FadeScaleEffect::draw(QPainter* painter)
{
    if (opacity_ <= 0 || scale_ <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity_);
    // The true combines this with the painter's present transform instead of replacing it, which
    // would lose the widget's place in the window.
    painter->setWorldTransform(transformFor(source), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace quib
