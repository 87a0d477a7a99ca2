/*
 * Turns clock ticks into repaints: a tick stores the time and schedules an update, and the paint
 * event hands mood, time and size to the painter. The setters store their value and schedule a
 * repaint in the same way, and those that change a measure also fix the widget's size anew.
 */
#include "app/components/quib_pill.h"

#include <QAbstractAnimation>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {
constexpr int kCycleMs = 60'000;
constexpr double kRiseUnits = 8;   // the spinner's top edge reaches 7 units above the view
constexpr double kReachUnits = 8;  // a shaken, waving hand's outline reaches 7.5 units past a side
}

// Runs forever in 60-second loops on Qt's animation clock and reports the time within the loop.
class QuibPill::Cycle final : public QAbstractAnimation {
public:
    explicit Cycle(QuibPill& pill) : pill_(pill) { setLoopCount(-1); }
    int duration() const override { return kCycleMs; }

protected:
    void updateCurrentTime(int ms) override { pill_.onFrame(ms); }

private:
    QuibPill& pill_;
};

QuibPill::QuibPill(Mood mood, double size, QWidget* parent) : QWidget(parent), mood_(mood)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setPillSize(size);
}

// Defined here because destroying the unique_ptr needs the complete Cycle type.
QuibPill::~QuibPill() = default;

void QuibPill::setMood(Mood mood)
{
    if (mood == mood_)
        return;
    mood_ = mood;
    update();
}

void QuibPill::setPillSize(double size)
{
    // The comparison is false for NaN as well, which therefore also becomes 1.
    size_ = size > 0 ? size : 1;
    applySize();
}

void QuibPill::setHeadroom(int px)
{
    headroom_ = std::max(0, px);
    applySize();
}

int QuibPill::fullHeadroom(double size)
{
    // Rounded up so that nothing is cut: size 150 gives 150 * 8 / 220 = 5.45, hence 6.
    return static_cast<int>(std::ceil(std::max(0.0, size) * kRiseUnits / QuibStyle{}.designWidth));
}

void QuibPill::setSideRoom(int px)
{
    sideRoom_ = std::max(0, px);
    applySize();
}

int QuibPill::fullSideRoom(double size)
{
    return static_cast<int>(std::ceil(std::max(0.0, size) * kReachUnits / QuibStyle{}.designWidth));
}

bool QuibPill::isAnimating() const
{
    return cycle_ && cycle_->state() == QAbstractAnimation::Running;
}

QSize QuibPill::sizeHint() const
{
    const double ratio = painter_.style().heightRatio;
    // Side room counts twice, headroom once: size 150 with 6 of each gives 162 x 135. paintEvent()
    // shifts the origin to match.
    return {qRound(size_) + 2 * sideRoom_, qRound(size_ * ratio) + headroom_};
}

void QuibPill::applySize()
{
    setFixedSize(sizeHint());
    update();
}

void QuibPill::onFrame(int ms)
{
    tSec_ = ms / 1000.0;
    update();
}

void QuibPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.translate(sideRoom_, headroom_);
    painter_.paint(p, mood_, tSec_, size_);
    if (listenPaused_)
        painter_.paintListenOff(p, size_);
}

void QuibPill::setListenPaused(bool paused)
{
    if (paused == listenPaused_)
        return;
    listenPaused_ = paused;
    update();
}

void QuibPill::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!cycle_) {
        cycle_ = std::make_unique<Cycle>(*this);
        cycle_->start();
    } else if (cycle_->state() == QAbstractAnimation::Paused) {
        // Resuming keeps the time, so the motion goes on from where hideEvent() paused it.
        cycle_->resume();
    }
}

void QuibPill::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (cycle_ && cycle_->state() == QAbstractAnimation::Running)
        cycle_->pause();
}

} // namespace quib
