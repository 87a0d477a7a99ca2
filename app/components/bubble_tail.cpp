/*
 * Paints a filled triangle, strokes its two slanted sides and then hides the box's border between
 * them.
 */
#include "app/components/bubble_tail.h"

#include <QPainter>

namespace quib {

void BubbleTail::paint(QPainter& p, QPointF origin, const BubbleStyle& style)
{
    const double w = style.tailWidth;
    const double h = style.tailHeight;
    const QPointF sides[3] = {origin, origin + QPointF(w / 2, h), origin + QPointF(w, 0)};

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(style.fill));
    p.drawPolygon(sides, 3);

    p.setPen(QPen(QColor::fromRgba(style.border), style.borderWidth, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(sides, 3);

    p.setPen(QPen(QColor::fromRgba(style.fill), style.jointWidth, Qt::SolidLine, Qt::FlatCap));
    // Centred 1 px above the edge and 3 px wide, the line covers 2.5 px above it to 0.5 px below,
    // enough for a border 1.5 px wide.
    p.drawLine(origin + QPointF(1, -1), origin + QPointF(w - 1, -1));
    p.restore();
}

} // namespace quib
