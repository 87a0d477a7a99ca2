/*
 * Draws a switch from one number, position_, which runs from 0 (off) to 1 (on). A change that
 * emits toggled() animates it, while setOn() blocks the signals and jumps straight to the end
 * value.
 */
#include "app/screens/toggle_switch.h"

#include "app/screens/theme.h"

#include <QPainter>
#include <QSignalBlocker>

namespace quib {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    anim_.setDuration(150);
    anim_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        anim_.stop();
        // Starts from where the thumb is now, so a second click halfway through turns it back
        // without a jump.
        anim_.setStartValue(position_);
        anim_.setEndValue(on ? 1.0 : 0.0);
        anim_.start();
    });
}

void ToggleSwitch::setOn(bool on)
{
    // Also lets a running slide finish when a refresh repeats the value that the click has just
    // set.
    if (on == isChecked())
        return;
    // Silences the class's own toggled() handler as well as outside listeners, so the position has
    // to be set by hand below.
    const QSignalBlocker quiet(this);
    setChecked(on);
    anim_.stop();
    position_ = on ? 1 : 0;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2;
    const double t = position_;
    const QColor off(0xEADFD6);
    const QColor on(0xFFD2AE);
    const QColor trackColour = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                                float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                                float(off.blueF() + (on.blueF() - off.blueF()) * t));
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, r, r);
    const double d = track.height() - 6;
    // At 48 by 28 the track is 46 by 26 and the thumb 20 wide, so its centre moves from x = 14 to
    // x = 34, 3 px clear of either end.
    const QPointF centre(track.left() + 3 + d / 2 + (track.width() - 6 - d) * t, track.center().y());
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(centre + QPointF(0, 1), d / 2, d / 2);
    p.setBrush(t > 0.5 ? Theme::orange() : QColor(Qt::white));
    p.drawEllipse(centre, d / 2, d / 2);
}

} // namespace quib
