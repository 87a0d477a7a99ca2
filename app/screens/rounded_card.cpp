/*
 * Paints a rounded rectangle from a stored fill and border, repainting when either is set.
 */
#include "app/screens/rounded_card.h"

#include <QPainter>

namespace quib {

RoundedCard::RoundedCard(double radius, QWidget* parent) : QWidget(parent), radius_(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedCard::setFill(QColor fill)
{
    fill_ = fill;
    update();
}

void RoundedCard::setBorder(QColor border, double width)
{
    border_ = border;
    borderWidth_ = width;
    update();
}

void RoundedCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so half its width is taken off each side: a 2 px border
    // moves the path in by 1. A fully transparent border counts as none, and the fill reaches the
    // edges.
    const double half = border_.alpha() > 0 ? borderWidth_ / 2 : 0;
    p.setPen(border_.alpha() > 0 ? QPen(border_, borderWidth_) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius_, radius_);
}

} // namespace quib
