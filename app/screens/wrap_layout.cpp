/*
 * Places items in rows, starting a new row when the next item would pass the right edge. place
 * does the walk for both callers: heightForWidth only measures with it, setGeometry also moves the
 * items, so the reported height matches the rows made. Items count at their size hint, and empty
 * ones take no room.
 */
#include "app/screens/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace quib {

WrapLayout::WrapLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    for (QLayoutItem* item : items_)
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    // Erased without deleting: the caller now owns the item.
    items_.erase(items_.begin() + index);
    return item;
}

int WrapLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize WrapLayout::sizeHint() const
{
    // One line of everything.
    int w = 0;
    int h = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        w += (w > 0 ? hSpacing_ : 0) + s.width();
        h = std::max(h, s.height());
    }
    return QSize(w, h);
}

QSize WrapLayout::minimumSize() const
{
    // Each item may get a row of its own, so the widest and the tallest set the minimum.
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

int WrapLayout::place(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // In a width of 100 with spacing 10, items of 40 start at 0 and 50; a third at 100 would
        // end at 140 and wraps. The first test keeps an item wider than the row from leaving an
        // empty row behind.
        if (x > rect.x() && x + s.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + vSpacing_;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + hSpacing_;
        lineHeight = std::max(lineHeight, s.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace quib
