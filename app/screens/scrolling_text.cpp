#include "app/screens/scrolling_text.h"

#include "app/components/bubble_text.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quib {

ScrollingText::ScrollingText(int maxHeight, QWidget* parent)
    : QScrollArea(parent), label_(new BubbleText), maxHeight_(maxHeight)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setWidget(label_);
    label_->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollingText::snapToLine);
}

void ScrollingText::snapToLine(int value)
{
    // At the end the last line shows whole: the bottom is the text's own.
    if (value >= verticalScrollBar()->maximum())
        return;
    const double step = label_->lineStep();
    const int snapped = qRound(std::round(value / step) * step);
    if (snapped != value)
        verticalScrollBar()->setValue(snapped);
}

int ScrollingText::shownHeight(int fullHeight) const
{
    if (fullHeight <= maxHeight_)
        return fullHeight;
    const double step = label_->lineStep();
    const int lines = std::max(1, static_cast<int>(maxHeight_ / step));
    return std::min(maxHeight_, static_cast<int>(std::ceil(lines * step)));
}

QString ScrollingText::text() const
{
    return label_->text();
}

void ScrollingText::setText(const QString& text)
{
    if (text == label_->text())
        return;
    // A text that grows (a reply arriving sentence by sentence) keeps its newest line in view
    // once it is laid out; any other starts from its top.
    const QString before = label_->text();
    const bool grows = !before.isEmpty() && text.startsWith(before);
    label_->setText(text);
    verticalScrollBar()->setValue(0);
    syncScrollBar();
    updateGeometry();
    if (grows)
        QTimer::singleShot(0, this, [this] {
            if (isScrolling())
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        });
}

void ScrollingText::syncScrollBar()
{
    // Only text taller than the limit gets a scroll bar; shorter text keeps its full width.
    setVerticalScrollBarPolicy(isScrolling() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(qRound(label_->lineStep()));
}

void ScrollingText::resizeEvent(QResizeEvent* event)
{
    syncScrollBar();
    QScrollArea::resizeEvent(event);
}

void ScrollingText::setMaxHeight(int px)
{
    px = std::max(px, 1);
    if (px == maxHeight_)
        return;
    maxHeight_ = px;
    syncScrollBar();
    updateGeometry();
}

bool ScrollingText::isScrolling() const
{
    return label_->heightForWidth(std::max(1, width())) > maxHeight_;
}

QSize ScrollingText::sizeHint() const
{
    const QSize natural = label_->sizeHint();
    // A pixel to spare: the text's width is fractional.
    return QSize(natural.width() + 1, shownHeight(natural.height()));
}

QSize ScrollingText::minimumSizeHint() const
{
    return QSize(40, shownHeight(label_->minimumSizeHint().height()));
}

int ScrollingText::heightForWidth(int width) const
{
    return shownHeight(label_->heightForWidth(width));
}

} // namespace quib
