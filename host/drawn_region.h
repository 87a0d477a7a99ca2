#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

namespace quib {

// The part of a translucent window's picture that covers what lies beneath it: the pixels at
// least half opaque. Faint pixels (a soft shadow's tail, the outer half of an antialiased edge)
// stay out, so a click there reaches the window beneath and, without a compositing manager,
// no dark fringe shows. Kept row by row, so a repaint reads only the part it touched.
// Coordinates are the image's pixels.
class DrawnRegion {
public:
    static constexpr int kDrawnAlpha = 128;

    // Reads again the part of `image` inside `dirty`, or all of it when the image's size
    // changed. True when the region changed.
    bool update(const QImage& image, const QRect& dirty);
    // Nothing drawn in a picture of `size`, as update() would find in a blank one, without one
    // to read. True when the region changed.
    bool clear(QSize size);

    // The region as bands: rows with the same spans merged into one rectangle each, sorted top
    // to bottom and left to right, never overlapping (the order X calls YXBanded).
    const std::vector<QRect>& rects() const { return rects_; }
    QSize size() const { return size_; }
    bool isEmpty() const { return rects_.empty(); }

private:
    using Spans = std::vector<std::pair<int, int>>; // [left, right) of each run of drawn pixels

    // Row y's runs are spans_[rowStart_[y] .. rowStart_[y + 1]): one array for all rows, read
    // through in order every frame.
    std::pair<const std::pair<int, int>*, const std::pair<int, int>*> row(int y) const;
    void rebuildRects();

    QSize size_;
    Spans spans_;
    std::vector<int> rowStart_{0};
    std::vector<QRect> rects_;
    // The rows being read again, kept between calls to spare allocations.
    Spans fresh_;
    std::vector<int> freshStart_;
};

} // namespace quib
