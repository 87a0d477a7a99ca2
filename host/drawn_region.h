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
// no dark fringe shows. Kept row by row, so a repaint rescans only the rows it touched.
// Coordinates are the image's pixels.
class DrawnRegion {
public:
    static constexpr int kDrawnAlpha = 128;

    // Reads again the rows of `image` that `dirty` touches, or every row when the image's size
    // changed. True when the region changed.
    bool update(const QImage& image, const QRect& dirty);

    // The region as bands: rows with the same spans merged into one rectangle each, sorted top
    // to bottom and left to right, never overlapping (the order X calls YXBanded).
    const std::vector<QRect>& rects() const { return rects_; }
    QSize size() const { return size_; }
    bool isEmpty() const { return rects_.empty(); }

private:
    using Spans = std::vector<std::pair<int, int>>;  // [left, right) of each run of drawn pixels

    static Spans scanRow(const QImage& image, int y);
    void rebuildRects();

    QSize size_;
    std::vector<Spans> rows_;
    std::vector<QRect> rects_;
};

} // namespace quib
