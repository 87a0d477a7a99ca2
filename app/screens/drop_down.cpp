/*
 * Lets the combo box paint itself and then draws a chevron over its arrow area, orange when
 * enabled and in the disabled colour otherwise.
 */
#include "app/screens/drop_down.h"

#include "app/screens/theme.h"
#include "app/screens/wheel_guard.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>

namespace quib {

namespace {
constexpr double kChevronHalfWidth = 5;
constexpr double kChevronDepth = 5;
constexpr double kChevronStroke = 2;
} // namespace

DropDown::DropDown(QWidget* parent) : QComboBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    WheelGuard::guard(this);
}

void DropDown::paintEvent(QPaintEvent* event)
{
    // Comes first so that the chevron lands on top, and before the painter below is opened, since
    // a widget takes only one active painter at a time.
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Asking the style for the arrow area keeps the chevron centred in it at whatever size the
    // field has.
    const QRectF arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF c = arrow.center();
    QPainterPath chevron;
    // The point is centred by height too: with a depth of 5 the arms start 2.5 above the centre
    // and meet 2.5 below it.
    chevron.moveTo(c.x() - kChevronHalfWidth, c.y() - kChevronDepth / 2);
    chevron.lineTo(c.x(), c.y() + kChevronDepth / 2);
    chevron.lineTo(c.x() + kChevronHalfWidth, c.y() - kChevronDepth / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(isEnabled() ? Theme::kDarkOrange : Theme::kDisabled), kChevronStroke,
                  Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}

} // namespace quib
