#include "app/screens/scrolling_text.h"

#include "app/components/bubble_text.h"

#include <QScrollBar>

#include <algorithm>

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
}

QString ScrollingText::text() const
{
    return label_->text();
}

void ScrollingText::setText(const QString& text)
{
    if (text == label_->text())
        return;
    label_->setText(text);
    verticalScrollBar()->setValue(0);
    syncScrollBar();
    updateGeometry();
}

void ScrollingText::syncScrollBar()
{
    // Only text taller than the limit gets a scroll bar; shorter text keeps its full width.
    setVerticalScrollBarPolicy(isScrolling() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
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
    return QSize(natural.width() + 1, std::min(natural.height(), maxHeight_));
}

QSize ScrollingText::minimumSizeHint() const
{
    return QSize(40, std::min(label_->minimumSizeHint().height(), maxHeight_));
}

int ScrollingText::heightForWidth(int width) const
{
    return std::min(label_->heightForWidth(width), maxHeight_);
}

} // namespace quib
