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
    updateGeometry();
}

bool ScrollingText::isScrolling() const
{
    return label_->heightForWidth(std::max(1, width())) > maxHeight_;
}

QSize ScrollingText::sizeHint() const
{
    const QSize natural = label_->sizeHint();
    return QSize(natural.width(), std::min(natural.height(), maxHeight_));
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
