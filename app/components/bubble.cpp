/*
 * Lays out and paints a speech bubble around one content widget. The constructor turns the style
 * into layout margins, so the content stays clear of the shadow, the padding and the tail, and
 * boxRect works out the painted box from the same style numbers; the two have to agree. Painting
 * goes from back to front: the shadow, which is cached, then the fill, the border and last the
 * tail.
 */
#include "app/components/bubble.h"

#include "app/components/bubble_tail.h"
#include "app/components/bubble_text.h"
#include "app/components/pixel_font.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quib {

Bubble::Bubble(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(pixelFont(style_.textPx, style_.textWeight));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(style_.text));
    pal.setColor(QPalette::Text, QColor::fromRgba(style_.text));
    setPalette(pal);

    const int side = style_.shadowMargin + style_.padX;
    layout_->setContentsMargins(side, style_.shadowMargin + style_.padY, side,
                                style_.padY + style_.tailHeight + style_.shadowMarginBelow);
    layout_->setSpacing(0);
    // Keeps the box at least as wide as the tail with its insets.
    const int minInner = style_.tailWidth + 2 * style_.tailInset - 2 * style_.padX;
    // By default 22 + 2 * 46 - 2 * 18 = 78 px; with 18 px of padding on each side the box is at
    // least 114 px wide.
    layout_->addSpacerItem(new QSpacerItem(minInner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

Bubble::Bubble(const QString& text, QWidget* parent) : Bubble(parent)
{
    setText(text);
}

void Bubble::setContent(QWidget* content)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // being set.
    if (content == content_)
        return;
    delete content_.data();
    content_ = content;
    if (content)
        layout_->addWidget(content);
    update();
}

void Bubble::setText(const QString& text)
{
    if (auto* label = qobject_cast<BubbleText*>(content_.data())) {
        label->setText(text);
        return;
    }
    auto* label = new BubbleText(text);
    label->setLineHeight(style_.lineHeight);
    setContent(label);
}

void Bubble::setCentered(bool centered)
{
    if (centered == centered_)
        return;
    centered_ = centered;
    update();
}

QRect Bubble::boxRect() const
{
    const int m = style_.shadowMargin;
    return rect().adjusted(m, m, -m, -(style_.tailHeight + style_.shadowMarginBelow));
}

void Bubble::paintShadow(QPainter& p, const QRect& box)
{
    const double scale = devicePixelRatioF();
    // The shadow is made again only for a new box size or screen scale; a repaint for new text of
    // equal size reuses the image.
    if (shadow_.isNull() || shadowBox_ != box.size() || shadowScale_ != scale) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(), box.size()), style_.radius, style_.radius);
        shadow_ = makeSoftShadow(shape, QColor::fromRgba(style_.shadow), style_.shadowSigma, scale);
        shadowBox_ = box.size();
        shadowScale_ = scale;
    }
    p.drawImage(shadow_.rect.translated(box.topLeft() + QPointF(0, style_.shadowDy)),
                shadow_.image);
}

void Bubble::paintEvent(QPaintEvent*)
{
    const QRect box = boxRect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintShadow(p, box);

    const QRectF boxF(box);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(style_.fill));
    p.drawRoundedRect(boxF, style_.radius, style_.radius);
    // The border lies inside the box's edge.
    const double half = style_.borderWidth / 2;
    // A stroke is centred on its path, so the path moves in by half the width: 0.75 px, with the
    // radius down from 24 to 23.25.
    p.setPen(QPen(QColor::fromRgba(style_.border), style_.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(boxF.adjusted(half, half, -half, -half), style_.radius - half,
                      style_.radius - half);

    const double tailX = centered_ ? boxF.left() + (boxF.width() - style_.tailWidth) / 2
                                   : boxF.right() - style_.tailInset - style_.tailWidth;
    BubbleTail::paint(p, QPointF(tailX, boxF.bottom()), style_);
}

} // namespace quib
