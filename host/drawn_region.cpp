#include "host/drawn_region.h"

#include <algorithm>
#include <cstring>

namespace quib {

namespace {

// Alpha of at least 128 is the top bit of a 32-bit ARGB pixel.
static_assert(DrawnRegion::kDrawnAlpha == 128);
constexpr quint64 kTopBits = 0x8000000080000000ull;

bool hasAlphaInTopByte(QImage::Format format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32;
}

// Four pixels as one vector: the compiler's vector registers where there are some (SSE2, NEON),
// plain words elsewhere.
using FourPixels = quint32 __attribute__((vector_size(16)));
using TwoWords = quint64 __attribute__((vector_size(16)));

FourPixels fourAt(const quint32* pixels)
{
    FourPixels four;
    std::memcpy(&four, pixels, sizeof four);
    return four;
}

// The top bits of the sixteen pixels from `pixels` that are set, OR'd (any) or AND'd (all)
// together, folded into one word.
quint64 anyTopBit(const quint32* pixels)
{
    const auto bits = TwoWords(fourAt(pixels) | fourAt(pixels + 4) | fourAt(pixels + 8) | fourAt(pixels + 12));
    return (bits[0] | bits[1]) & kTopBits;
}
quint64 allTopBits(const quint32* pixels)
{
    const auto bits = TwoWords(fourAt(pixels) & fourAt(pixels + 4) & fourAt(pixels + 8) & fourAt(pixels + 12));
    return bits[0] & bits[1] & kTopBits;
}

// Appends the runs of drawn pixels among pixels[0, count), offset by `left`. Runs are skipped
// sixteen pixels at a time: this goes over every repainted row of every frame.
void appendRuns(const quint32* pixels, int count, int left, std::vector<std::pair<int, int>>& spans)
{
    int x = 0;
    while (x < count) {
        while (x + 16 <= count && anyTopBit(pixels + x) == 0)
            x += 16;
        while (x < count && !(pixels[x] & 0x80000000u))
            ++x;
        const int start = x;
        while (x + 16 <= count && allTopBits(pixels + x) == kTopBits)
            x += 16;
        while (x < count && (pixels[x] & 0x80000000u))
            ++x;
        if (x > start)
            spans.emplace_back(left + start, left + x);
    }
}

} // namespace

std::pair<const std::pair<int, int>*, const std::pair<int, int>*> DrawnRegion::row(int y) const
{
    return {spans_.data() + rowStart_[y], spans_.data() + rowStart_[y + 1]};
}

bool DrawnRegion::clear(QSize size)
{
    const bool changed = !rects_.empty();
    size_ = size;
    spans_.clear();
    rowStart_.assign(size_.height() + 1, 0);
    rects_.clear();
    return changed;
}

bool DrawnRegion::update(const QImage& image, const QRect& dirty)
{
    bool resized = false;
    QRect area = dirty & image.rect();
    if (image.size() != size_) {
        // A region in the old size's coordinates means nothing in the new one.
        resized = !rects_.empty();
        size_ = image.size();
        spans_.clear();
        rowStart_.assign(size_.height() + 1, 0);
        rects_.clear();
        area = image.rect();
    }
    if (area.isEmpty()) {
        if (resized)
            rebuildRects();
        return resized;
    }
    // The window's backing store is 32-bit ARGB; anything else is read through a converted copy.
    QImage converted;
    const QImage* source = &image;
    QPoint origin = area.topLeft();
    if (!hasAlphaInTopByte(image.format())) {
        converted = image.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        source = &converted;
        origin = QPoint(0, 0);
    }
    const int left = area.left();
    const int right = area.right() + 1;
    fresh_.clear();
    freshStart_.clear();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The row's runs left of the part read again, that part, the runs right of it.
        freshStart_.push_back(int(fresh_.size()));
        const auto [begin, end] = row(y);
        for (auto it = begin; it != end && it->first < left; ++it)
            fresh_.emplace_back(it->first, std::min(it->second, left));
        const std::size_t joint = fresh_.size();
        const auto* pixels =
            reinterpret_cast<const quint32*>(source->constScanLine(y - area.top() + origin.y())) + origin.x();
        appendRuns(pixels, right - left, left, fresh_);
        for (auto it = begin; it != end; ++it)
            if (it->second > right)
                fresh_.emplace_back(std::max(it->first, right), it->second);
        // Runs cut at the part's edges join their other halves again.
        const std::size_t rowBegin = std::size_t(freshStart_.back());
        for (std::size_t i = std::max(joint, rowBegin + 1); i < fresh_.size();) {
            if (fresh_[i - 1].second == fresh_[i].first) {
                fresh_[i - 1].second = fresh_[i].second;
                fresh_.erase(fresh_.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
    freshStart_.push_back(int(fresh_.size()));

    const int first = rowStart_[area.top()];
    const int last = rowStart_[area.bottom() + 1];
    const auto sameRows = [&] {
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (rowStart_[y + 1] - first != freshStart_[y - area.top() + 1])
                return false;
        return std::equal(fresh_.begin(), fresh_.end(), spans_.begin() + first, spans_.begin() + last);
    };
    if (!resized && sameRows())
        return false;
    // Splice the rows read again in; the rows below move by the difference in runs.
    const int delta = int(fresh_.size()) - (last - first);
    spans_.erase(spans_.begin() + first, spans_.begin() + last);
    spans_.insert(spans_.begin() + first, fresh_.begin(), fresh_.end());
    for (int y = area.top(); y <= area.bottom(); ++y)
        rowStart_[y + 1] = first + freshStart_[y - area.top() + 1];
    for (int y = area.bottom() + 2; y <= size_.height(); ++y)
        rowStart_[y] += delta;
    rebuildRects();
    return true;
}

void DrawnRegion::rebuildRects()
{
    rects_.clear();
    int y = 0;
    const int height = size_.height();
    while (y < height) {
        const auto [begin, end] = row(y);
        int next = y + 1;
        while (next < height) {
            const auto [nextBegin, nextEnd] = row(next);
            if (!std::equal(begin, end, nextBegin, nextEnd))
                break;
            ++next;
        }
        for (auto it = begin; it != end; ++it)
            rects_.emplace_back(it->first, y, it->second - it->first, next - y);
        y = next;
    }
}

} // namespace quib
