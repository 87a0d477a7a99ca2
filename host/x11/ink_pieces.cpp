#include "host/x11/ink_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace quib {

namespace {

// Paper that is not quite white (a faint gradient left by the page's making) is still paper.
constexpr int kInkBelow = 243;

// The pixels of `page` that may belong to text: ink, but not rules (the borders of windows,
// panes and boxes: lines at least `minRulePx` long and at most `maxRuleThicknessPx` thick, with
// the corners where they meet), which would otherwise hold together what could be read apart.
std::vector<std::uint8_t> textInk(const QImage& page, int minRulePx, int maxRuleThicknessPx)
{
    enum : std::uint8_t { kInk = 1, kLongAcross = 2, kThinAcross = 4, kThinDown = 8, kRule = 16 };
    const int width = page.width(), height = page.height();
    std::vector<std::uint8_t> mask(size_t(width) * height, 0);
    // Nine in ten pixels of a rule are thin across it; the rest are where other rules cross.
    auto mostly = [](int part, int whole) { return part * 10 >= whole * 9; };
    auto forEachRun = [&](int y, auto&& visit) {
        std::uint8_t* row = &mask[size_t(y) * width];
        for (int x = 0; x < width;) {
            if (!(row[x] & kInk)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && (row[end] & kInk))
                ++end;
            visit(row + x, row + end);
            x = end;
        }
    };

    for (int y = 0; y < height; ++y) {
        const uchar* pixel = page.constScanLine(y);
        std::uint8_t* row = &mask[size_t(y) * width];
        for (int x = 0; x < width; ++x)
            row[x] = pixel[x] < kInkBelow ? kInk : 0;
        forEachRun(y, [&](std::uint8_t* from, std::uint8_t* to) {
            const std::uint8_t flags = (to - from >= minRulePx ? kLongAcross : 0)
                                       | (to - from <= maxRuleThicknessPx ? kThinAcross : 0);
            for (std::uint8_t* m = from; m != to; ++m)
                *m |= flags;
        });
    }
    // Runs down the columns, followed row by row: a run ends at the first row without ink.
    std::vector<int> runTop(width, -1), thinAcross(width, 0);
    for (int y = 0; y <= height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t here = y < height ? mask[size_t(y) * width + x] : 0;
            if (here & kInk) {
                if (runTop[x] < 0) {
                    runTop[x] = y;
                    thinAcross[x] = 0;
                }
                thinAcross[x] += (here & kThinAcross) ? 1 : 0;
                continue;
            }
            if (runTop[x] < 0)
                continue;
            const int length = y - runTop[x];
            const std::uint8_t flag = length >= minRulePx && mostly(thinAcross[x], length) ? kRule
                                      : length <= maxRuleThicknessPx                     ? kThinDown
                                                                                         : 0;
            for (int r = runTop[x]; flag && r < y; ++r)
                mask[size_t(r) * width + x] |= flag;
            runTop[x] = -1;
        }
    }
    for (int y = 0; y < height; ++y) {
        forEachRun(y, [&](std::uint8_t* from, std::uint8_t* to) {
            if (!(*from & kLongAcross))
                return;
            const int thin = int(std::count_if(from, to, [](std::uint8_t m) { return m & (kThinDown | kRule); }));
            if (mostly(thin, int(to - from))) {
                for (std::uint8_t* m = from; m != to; ++m)
                    *m |= kRule;
            }
        });
    }
    for (std::uint8_t& m : mask)
        m = (m & kInk) && !(m & kRule) ? 1 : 0;
    return mask;
}

// A blank stretch inside a part, where it may be cut.
struct Cut {
    Qt::Orientation along = Qt::Horizontal;   // Horizontal: a cut across, between rows
    int at = -1;                               // the first row or column after the cut
    qint64 inkBefore = 0;
};

class Cutter {
public:
    Cutter(const QImage& page, QSize minGap, int marginPx, int minRulePx, int maxRuleThicknessPx)
        : ink_(textInk(page, minRulePx, maxRuleThicknessPx)), width_(page.width()), minGap_(minGap), marginPx_(marginPx)
    {
    }

    qint64 inkIn(const QRect& area)
    {
        profile(area);
        qint64 ink = 0;
        for (qint64 count : rows_)
            ink += count;
        return ink;
    }

    // Appends the parts of `area` with ink, cutting those with more than `maxInk`.
    void cut(const QRect& area, qint64 maxInk, std::vector<InkPiece>& pieces)
    {
        profile(area);
        auto inked = [](qint64 count) { return count > 0; };
        const auto firstRow = std::find_if(rows_.begin(), rows_.end(), inked);
        if (firstRow == rows_.end())
            return;
        const int top = area.top() + int(firstRow - rows_.begin());
        const int bottom = area.top() + int(std::find_if(rows_.rbegin(), rows_.rend(), inked).base() - rows_.begin()) - 1;
        const int left = area.left() + int(std::find_if(columns_.begin(), columns_.end(), inked) - columns_.begin());
        const int right = area.left() + int(std::find_if(columns_.rbegin(), columns_.rend(), inked).base() - columns_.begin()) - 1;
        const QRect inkBox(QPoint(left, top), QPoint(right, bottom));

        qint64 ink = 0;
        for (qint64 count : rows_)
            ink += count;
        const std::optional<Cut> best = ink > maxInk ? evenestCut(area, inkBox, ink) : std::nullopt;
        if (!best) {
            pieces.push_back({inkBox.marginsAdded(QMargins(marginPx_, marginPx_, marginPx_, marginPx_)) & area, ink});
            return;
        }
        QRect first = area, second = area;
        if (best->along == Qt::Horizontal) {
            first.setBottom(best->at - 1);
            second.setTop(best->at);
        } else {
            first.setRight(best->at - 1);
            second.setLeft(best->at);
        }
        cut(first, maxInk, pieces);
        cut(second, maxInk, pieces);
    }

private:
    // Ink per row and per column of `area`.
    void profile(const QRect& area)
    {
        rows_.assign(area.height(), 0);
        columns_.assign(area.width(), 0);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::uint8_t* ink = &ink_[size_t(y) * width_ + area.left()];
            qint64 count = 0;
            for (int x = 0; x < area.width(); ++x) {
                count += ink[x];
                columns_[x] += ink[x];
            }
            rows_[y - area.top()] = count;
        }
    }

    // The blank stretch across or down `inkBox` that leaves the most even shares of ink on its
    // two sides; profiles are those of `area`.
    std::optional<Cut> evenestCut(const QRect& area, const QRect& inkBox, qint64 ink) const
    {
        std::optional<Cut> best;
        auto consider = [&](const std::vector<qint64>& counts, int offset, int from, int to, int minGap,
                            Qt::Orientation along) {
            qint64 before = 0;
            for (int i = from; i <= to;) {
                if (counts[i] > 0) {
                    before += counts[i++];
                    continue;
                }
                int end = i;
                while (end <= to && counts[end] == 0)
                    ++end;
                const Cut cut{along, offset + (i + end) / 2, before};
                if (end - i >= minGap
                    && (!best || std::abs(2 * cut.inkBefore - ink) < std::abs(2 * best->inkBefore - ink)))
                    best = cut;
                i = end;
            }
        };
        consider(rows_, area.top(), inkBox.top() - area.top(), inkBox.bottom() - area.top(), minGap_.height(),
                 Qt::Horizontal);
        consider(columns_, area.left(), inkBox.left() - area.left(), inkBox.right() - area.left(), minGap_.width(),
                 Qt::Vertical);
        return best;
    }

    std::vector<std::uint8_t> ink_;   // 1 where text may be
    int width_;
    QSize minGap_;
    int marginPx_;
    std::vector<qint64> rows_;
    std::vector<qint64> columns_;
};

} // namespace

std::vector<InkPiece> inkPieces(const QImage& page, int count, int pixelsPerInch)
{
    std::vector<InkPiece> pieces;
    if (page.isNull() || page.format() != QImage::Format_Grayscale8)
        return pieces;
    // A gap between two lines of text is a few rows at one pixel per point; the gap between an
    // accent and its letter is one or two, and must not be cut. Side by side, only what stands
    // further apart than the widest space between two words of a line is read apart. Rules are
    // half an inch long and a couple of points thick at most; text has no strokes that long.
    const int minBlankRows = std::max(3, pixelsPerInch * 3 / 96);
    const QSize minGap(std::max(8, pixelsPerInch / 4), minBlankRows);
    Cutter cutter(page, minGap, minBlankRows, std::max(8, pixelsPerInch / 2), std::max(2, pixelsPerInch / 48));
    const QRect whole = page.rect();
    const qint64 maxInk = cutter.inkIn(whole) / std::max(1, count);
    cutter.cut(whole, maxInk, pieces);
    return pieces;
}

} // namespace quib
