/*
 * Draws either a filled share of a track or a segment moved by a looping animation. The optional
 * fraction_ picks the mode, and syncMotion, called when the mode or the visibility changes,
 * decides whether the animation runs.
 */
#include "app/screens/progress_bar.h"

#include "app/screens/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quib {

namespace {
constexpr int kHeight = 16;
constexpr int kCycleMs = 1400;
constexpr double kSegment = 0.32;   // the moving segment's share of the track
} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    motion_.setDuration(kCycleMs);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    motion_.setLoopCount(-1);
    motion_.setEasingCurve(QEasingCurve::InOutSine);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
}

// Clamping comes before the comparison, so 1.5 on a full bar counts as no change and causes no
// repaint.
void ProgressBar::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    syncMotion();
    update();
}

// Runs the animation only for a visible bar without a fraction, so a hidden one causes no timer
// work. The state test avoids calling start() on a running animation.
void ProgressBar::syncMotion()
{
    const bool run = !fraction_ && isVisible();
    if (run && motion_.state() != QAbstractAnimation::Running)
        motion_.start();
    else if (!run)
        motion_.stop();
}

void ProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void ProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncMotion();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double r = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, r, r);
    p.setClipPath(clip);
    p.fillRect(track, Theme::orange(0.15));
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::orange());
    if (fraction_) {
        // At least as wide as the track is high, so both round ends fit: 5 % of 200 px would be 10
        // px and is drawn as 16. Zero draws nothing.
        if (*fraction_ > 0)
            p.drawRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * *fraction_),
                                     track.height()),
                              r, r);
        return;
    }
    const double w = track.width() * kSegment;
    // Enters from beyond the left edge and leaves beyond the right. With a 200 px track the
    // segment is 64 wide and x runs from -64 through 68 to 200; the clip cuts off what lies
    // outside.
    const double x = -w + (track.width() + w) * phase_;
    p.drawRoundedRect(QRectF(x, 0, w, track.height()), r, r);
}

} // namespace quib
