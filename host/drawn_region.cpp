#include "host/drawn_region.h"

#include <algorithm>

namespace quib {

namespace {

bool hasAlphaInTopByte(QImage::Format format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32;
}

} // namespace

DrawnRegion::Spans DrawnRegion::scanRow(const QImage& image, int y)
{
    Spans spans;
    const int width = image.width();
    if (!image.hasAlphaChannel()) {
        spans.emplace_back(0, width);
        return spans;
    }
    // The window's backing store is 32-bit ARGB; anything else is read through a converted copy.
    QImage converted;
    const QImage* source = &image;
    int row = y;
    if (!hasAlphaInTopByte(image.format())) {
        converted = image.copy(0, y, width, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        source = &converted;
        row = 0;
    }
    const auto* pixels = reinterpret_cast<const quint32*>(source->constScanLine(row));
    int x = 0;
    while (x < width) {
        while (x < width && int(pixels[x] >> 24) < kDrawnAlpha)
            ++x;
        const int left = x;
        while (x < width && int(pixels[x] >> 24) >= kDrawnAlpha)
            ++x;
        if (x > left)
            spans.emplace_back(left, x);
    }
    return spans;
}

bool DrawnRegion::update(const QImage& image, const QRect& dirty)
{
    QRect rows = dirty;
    bool changed = false;
    if (image.size() != size_) {
        // A region in the old size's coordinates means nothing in the new one.
        changed = !rects_.empty();
        size_ = image.size();
        rows_.assign(size_.height(), Spans{});
        rects_.clear();
        rows = QRect(QPoint(0, 0), size_);
    }
    const int top = std::max(rows.top(), 0);
    const int bottom = std::min(rows.bottom(), size_.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        Spans spans = scanRow(image, y);
        if (spans != rows_[y]) {
            rows_[y] = std::move(spans);
            changed = true;
        }
    }
    if (changed)
        rebuildRects();
    return changed;
}

void DrawnRegion::rebuildRects()
{
    rects_.clear();
    int y = 0;
    const int height = int(rows_.size());
    while (y < height) {
        int end = y + 1;
        while (end < height && rows_[end] == rows_[y])
            ++end;
        for (const auto& [left, right] : rows_[y])
            rects_.emplace_back(left, y, right - left, end - y);
        y = end;
    }
}

} // namespace quib
