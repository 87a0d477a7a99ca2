/*
 * Draws a rounded gradient card over a blurred shadow kept as an image. Both are placed from
 * cardRect, and the shadow is rendered again when the card's size changes.
 */
#include "app/screens/peach_card.h"

#include "app/screens/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quib {

namespace {
constexpr double kShadowSigma = 8;
constexpr double kShadowDy = 4;
} // namespace

PeachCard::PeachCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF PeachCard::cardRect() const
{
    return QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
}

void PeachCard::paintEvent(QPaintEvent*)
{
    const QRectF card = cardRect();
    if (card.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape starts at the origin, so the kept shadow depends on the card's size and not on its
    // place. In a 400 x 300 widget the card is 364 x 264 at (18, 18), and the shadow image is
    // shifted by (18, 22).
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), card.size()), kRadius, kRadius);
    if (shadow_.isNull() || shadowFor_ != card.size()) {
        shadow_ = makeSoftShadow(shape, Theme::orange(0.22), kShadowSigma, devicePixelRatioF());
        shadowFor_ = card.size();
    }
    p.drawImage(shadow_.rect.translated(card.topLeft() + QPointF(0, kShadowDy)), shadow_.image);

    QLinearGradient peach(card.topLeft(), card.bottomLeft());
    peach.setColorAt(0, QColor::fromRgba(Theme::kCardTop));
    peach.setColorAt(1, QColor::fromRgba(Theme::kCardBottom));
    p.setPen(QPen(Theme::orange(0.14), 1));
    p.setBrush(peach);
    p.drawPath(shape.translated(card.topLeft()));
}

} // namespace quib
