#pragma once

#include "app/components/bubble_style.h"

#include <QPointF>

class QPainter;

namespace quib {

// The bubble's pointed tail. `origin` is the tail's top-left corner, on the box's lower edge;
// the tail fills a style.tailWidth x style.tailHeight area below it and also paints over the
// box's border where the two meet, so box and tail read as one outline.
class BubbleTail {
public:
    static void paint(QPainter& p, QPointF origin, const BubbleStyle& style);
};

} // namespace quib
