/*
 * Draws a row of dots in which the current page's mark is stretched into a bar. setCurrent()
 * restarts anim_, which moves progress_ from 0 to 1, and emphasis() turns that into a weight per
 * mark that sets both width and colour.
 */
#include "app/screens/page_marks.h"

#include "app/screens/theme.h"

#include <QPainter>

namespace quib {

namespace {
constexpr double kDot = 9;
constexpr double kBar = 28;
constexpr double kGap = 8;
constexpr int kAnimMs = 250;
} // namespace

// With previous_ equal to current_, the first mark shows as a full bar without any animation.
PageMarks::PageMarks(int count, int current, QWidget* parent)
    : QWidget(parent), count_(count), current_(current), previous_(current)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    anim_.setDuration(kAnimMs);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    anim_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

void PageMarks::setCurrent(int page)
{
    if (page == current_)
        return;
    // A change in mid-animation starts afresh from the page just left; a mark still shrinking from
    // the change before becomes a plain dot at once.
    previous_ = current_;
    current_ = page;
    progress_ = 0;
    anim_.stop();
    anim_.start();
}

double PageMarks::emphasis(int i) const
{
    if (i == current_)
        return previous_ == current_ ? 1 : progress_;
    if (i == previous_)
        return 1 - progress_;
    return 0;
}

QSize PageMarks::sizeHint() const
{
    // One bar and count_ - 1 dots with their gaps: 4 pages need 28 + 3 * 17 = 79.
    return QSize(int(kBar + (count_ - 1) * (kDot + kGap)), int(kDot));
}

void PageMarks::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    double x = (width() - sizeHint().width()) / 2.0;
    const double y = (height() - kDot) / 2;
    for (int i = 0; i < count_; ++i) {
        const double e = emphasis(i);
        // The two moving marks have weights that add up to 1, so the row keeps its width. At
        // progress 0.25 they are 13.75 and 23.25 wide, together 37, the same as a dot and a bar.
        const double w = kDot + (kBar - kDot) * e;
        p.setBrush(Theme::orange(0.25 + 0.75 * e));
        p.drawRoundedRect(QRectF(x, y, w, kDot), kDot / 2, kDot / 2);
        x += w + kGap;
    }
}

} // namespace quib
