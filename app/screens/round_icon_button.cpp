/*
 * Draws a disc with an icon in it and passes clicks to a callback. The fill and opacity setters
 * only store state and ask for a repaint; the pressed look comes from the base button's own state.
 */
#include "app/screens/round_icon_button.h"

#include "app/screens/theme.h"

#include <QPainter>

#include <algorithm>

namespace quib {

RoundIconButton::RoundIconButton(Icon icon, int diameter, const QString& tooltip,
                                 std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), diameter_(diameter)
{
    setFixedSize(diameter, diameter);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The callback may be empty, in which case a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void RoundIconButton::setFilled(bool filled)
{
    filled_ = filled;
    update();
}

void RoundIconButton::setOpacity(double opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void RoundIconButton::paintEvent(QPaintEvent*)
{
    // Only the painting stops at zero: the widget keeps its place and its input.
    if (opacity_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(filled_ ? QPen(Qt::NoPen) : QPen(Theme::orange(0.30), 1.2));
    QColor fill = filled_ ? Theme::orange() : QColor(Qt::white);
    if (isDown())
        fill = fill.darker(108);
    p.setBrush(fill);
    p.drawEllipse(disc);
    // Taken from the disc so the icon scales with the button: a diameter of 32 gives a disc of 30,
    // an inset of 7.2 and an icon of 15.6.
    const double inset = disc.width() * 0.24;
    Icons::paint(p, icon_, disc.adjusted(inset, inset, -inset, -inset),
                 filled_ ? QColor(Qt::white) : QColor::fromRgba(Theme::kDarkOrange));
}

} // namespace quib
