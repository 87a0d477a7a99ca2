#include "app/screens/overhang_item.h"

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>

namespace quib {

namespace {
QSize shrunk(QSize size, QMargins m)
{
    return size.isValid() ? (size - QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo({0, 0}) : size;
}
} // namespace

OverhangItem::OverhangItem(QWidget* widget, QMargins overhang) : QWidgetItem(widget), overhang_(overhang) {}

QSize OverhangItem::sizeHint() const
{
    return shrunk(QWidgetItem::sizeHint(), overhang_);
}

QSize OverhangItem::minimumSize() const
{
    return shrunk(QWidgetItem::minimumSize(), overhang_);
}

QSize OverhangItem::maximumSize() const
{
    return shrunk(QWidgetItem::maximumSize(), overhang_);
}

int OverhangItem::heightForWidth(int width) const
{
    const int h = QWidgetItem::heightForWidth(width + overhang_.left() + overhang_.right());
    return h < 0 ? h : h - overhang_.top() - overhang_.bottom();
}

void OverhangItem::setGeometry(const QRect& rect)
{
    // The lined-up part takes the cell as a widget would (its size hint where it is aligned,
    // else as much as it may), and the widget grows by the overhang around it.
    const Qt::Alignment a = alignment();
    const QSize most = rect.size().boundedTo(maximumSize());
    const QSize hint = sizeHint().boundedTo(most);
    const int w = (a & Qt::AlignHorizontal_Mask) ? hint.width() : most.width();
    int h = (a & Qt::AlignVertical_Mask) ? hint.height() : most.height();
    if (hasHeightForWidth())
        h = std::min(h, heightForWidth(w));
    int x = rect.x();
    if (a & Qt::AlignRight)
        x = rect.right() + 1 - w;
    else if (a & Qt::AlignHCenter)
        x = rect.x() + (rect.width() - w) / 2;
    int y = rect.y();
    if (a & Qt::AlignBottom)
        y = rect.bottom() + 1 - h;
    else if (a & Qt::AlignVCenter)
        y = rect.y() + (rect.height() - h) / 2;
    lined_ = QRect(x, y, w, h);
    widget()->setGeometry(lined_.marginsAdded(overhang_));
}

QRect OverhangItem::geometry() const
{
    return lined_;
}

void OverhangItem::add(QBoxLayout& layout, QWidget* widget, QMargins overhang, Qt::Alignment alignment)
{
    // As addWidget() does; a layout not yet on a widget hands its widgets over when it is set.
    if (QWidget* parent = layout.parentWidget()) {
        const bool hidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
        widget->setParent(parent);
        if (!hidden && parent->isVisible())
            widget->show();
    }
    auto* item = new OverhangItem(widget, overhang);
    item->setAlignment(alignment);
    layout.addItem(item);
}

} // namespace quib
