#pragma once

#include <QMargins>
#include <QWidgetItem>

#include <Qt>

class QBoxLayout;

namespace quib {

// A layout item for a widget that draws a decoration (a glow) in a transparent margin of its
// own: the layout lines up what lies inside that margin with its other items, and the margin
// overhangs into the space around the item.
class OverhangItem : public QWidgetItem {
public:
    OverhangItem(QWidget* widget, QMargins overhang);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;

    // Adds `widget` to `layout` (whose widget becomes its parent) lined up by what lies inside
    // `overhang`, with `alignment` in its cell.
    static void add(QBoxLayout& layout, QWidget* widget, QMargins overhang, Qt::Alignment alignment = {});

private:
    QMargins overhang_;
    QRect lined_;
};

} // namespace quib
