#include "host/x11/ink_on_paper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quib {

namespace {

// Neighbours whose channels differ this little belong to one area: a gentle gradient stays one
// area, while the steps at the edge of a glyph are far larger.
constexpr int kSameAreaTolerance = 6;
// Ink is this many levels darker per level of difference from the paper.
constexpr int kInkGain = 1;
// Areas are looked for on a grid of every few pixels: areas are large, and the grid costs a
// fraction of the whole picture. Ink is still measured on every pixel.
constexpr int kGridSidePx = 8;
// How many grid points away from the meeting of two areas their edge may reach.
constexpr int kEdgeReach = 2;

// A grid position packed as x in the low and y in the high 16 bits; kNoPaper when unknown.
using Spot = std::uint32_t;
constexpr Spot kNoPaper = 0xffffffffu;

Spot spot(int x, int y)
{
    return Spot(x) | (Spot(y) << 16);
}
int spotX(Spot s)
{
    return int(s & 0xffffu);
}
int spotY(Spot s)
{
    return int(s >> 16);
}

bool sameArea(QRgb a, QRgb b)
{
    return a == b
           || (std::abs(qRed(a) - qRed(b)) <= kSameAreaTolerance && std::abs(qGreen(a) - qGreen(b)) <= kSameAreaTolerance
               && std::abs(qBlue(a) - qBlue(b)) <= kSameAreaTolerance);
}

int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Whether every channel of `c` lies between those of `a` and `b`: a blend of the two.
bool between(QRgb c, QRgb a, QRgb b)
{
    auto inside = [](int v, int p, int q) {
        return v >= std::min(p, q) - kSameAreaTolerance && v <= std::max(p, q) + kSameAreaTolerance;
    };
    return inside(qRed(c), qRed(a), qRed(b)) && inside(qGreen(c), qGreen(a), qGreen(b))
           && inside(qBlue(c), qBlue(a), qBlue(b));
}

// The picture seen through a grid of every `step`-th pixel, and the paper under each grid point.
class Sheet {
public:
    Sheet(const QImage& rgb, int step)
        : pixels_(reinterpret_cast<const QRgb*>(rgb.constBits()))
        , stride_(rgb.bytesPerLine() / qsizetype(sizeof(QRgb)))
        , step_(step)
        , width_(std::max(1, rgb.width() / step))
        , height_(std::max(1, rgb.height() / step))
        , cells_(size_t(width_) * height_)
    {
    }

    // Marks as paper every area that holds a flat square of `side` grid points; false when
    // there is none. Areas are connected components (union-find over left and upper
    // neighbours, the larger root joining the smaller).
    bool findPaper(int side)
    {
        std::vector<std::uint8_t> flags(cells_.size(), 0);
        std::vector<QRgb> row(width_), above(width_);
        std::vector<int> runRight(width_);     // points from x on that continue this row's area
        std::vector<int> squareRows(width_);   // rows up to this one with such a run from x
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x)
                row[x] = at(x, y);
            runRight[width_ - 1] = 1;
            for (int x = width_ - 2; x >= 0; --x)
                runRight[x] = sameArea(row[x], row[x + 1]) ? runRight[x + 1] + 1 : 1;
            const std::uint32_t base = std::uint32_t(y) * width_;
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t i = base + x;
                const bool likeLeft = x > 0 && sameArea(row[x], row[x - 1]);
                const bool likeAbove = y > 0 && sameArea(row[x], above[x]);
                cells_[i] = likeLeft ? cells_[i - 1] : i;
                if (likeAbove)
                    unite(i, i - width_);
                if (runRight[x] < side) {
                    squareRows[x] = 0;
                    continue;
                }
                squareRows[x] = likeAbove && squareRows[x] > 0 ? squareRows[x] + 1 : 1;
                if (squareRows[x] >= side)
                    flags[i] = kSeed;
            }
            std::swap(row, above);
        }
        // Every parent comes before its child, so one pass in order settles all.
        for (std::uint32_t i = 0; i < cells_.size(); ++i) {
            cells_[i] = cells_[cells_[i]];
            if (flags[i] & kSeed)
                flags[cells_[i]] |= kPaperArea;
        }
        bool anyPaper = false;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                std::uint32_t& cell = this->cell(x, y);
                cell = (flags[cell] & kPaperArea) ? spot(x, y) : kNoPaper;
                anyPaper = anyPaper || cell != kNoPaper;
            }
        }
        return anyPaper;
    }

    // Gives every other point the nearest paper point, in two sweeps over the grid, then the
    // colour of that paper. Needs some paper.
    void findPaperColours()
    {
        auto sweep = [this](int fromY, int toY, int step) {
            for (int y = fromY; y != toY; y += step) {
                const int fromX = step > 0 ? 0 : width_ - 1, toX = step > 0 ? width_ : -1;
                for (int x = fromX; x != toX; x += step) {
                    Spot& here = cell(x, y);
                    if (here == spot(x, y))
                        continue;
                    // Neighbours already visited in this sweep: behind in the row, and the row before.
                    consider(here, x, y, x - step, y);
                    consider(here, x, y, x - step, y - step);
                    consider(here, x, y, x, y - step);
                    consider(here, x, y, x + step, y - step);
                }
            }
        };
        sweep(0, height_, 1);
        sweep(height_ - 1, -1, -1);
        for (std::uint32_t& cell : cells_)
            cell = at(spotX(cell), spotY(cell));
        markEdges();
    }

    // Every pixel of the picture as ink on paper. Needs the paper colours.
    QImage ink(const QImage& rgb) const
    {
        const int width = rgb.width(), height = rgb.height();
        QImage out(width, height, QImage::Format_Grayscale8);
        std::vector<int> gridX(width);
        for (int x = 0; x < width; ++x)
            gridX[x] = std::min(x / step_, width_ - 1);
        for (int y = 0; y < height; ++y) {
            uchar* ink = out.scanLine(y);
            const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            const int gridY = std::min(y / step_, height_ - 1);
            const QRgb* paper = &cell(0, gridY);
            const std::uint8_t* edge = &edge_[size_t(gridY) * width_];
            for (int x = 0; x < width; ++x) {
                const QRgb background = paper[gridX[x]];
                if (row[x] == background) {
                    ink[x] = 255;
                    continue;
                }
                const int level = edge[gridX[x]] ? edgeDarkness(row[x], background, gridX[x], gridY)
                                                 : difference(row[x], background);
                ink[x] = uchar(255 - std::min(255, level * kInkGain));
            }
        }
        return out;
    }

private:
    static constexpr std::uint8_t kSeed = 1;
    static constexpr std::uint8_t kPaperArea = 2;

    QRgb at(int x, int y) const { return pixels_[qsizetype(y) * step_ * stride_ + qsizetype(x) * step_]; }
    std::uint32_t& cell(int x, int y) { return cells_[size_t(y) * width_ + x]; }
    const std::uint32_t& cell(int x, int y) const { return cells_[size_t(y) * width_ + x]; }

    std::uint32_t root(std::uint32_t i)
    {
        while (cells_[i] != i) {
            cells_[i] = cells_[cells_[i]];
            i = cells_[i];
        }
        return i;
    }
    void unite(std::uint32_t a, std::uint32_t b)
    {
        a = root(a);
        b = root(b);
        if (a < b)
            cells_[b] = a;
        else if (b < a)
            cells_[a] = b;
    }

    void consider(Spot& here, int x, int y, int nx, int ny) const
    {
        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
            return;
        const Spot candidate = cell(nx, ny);
        if (candidate == kNoPaper)
            return;
        auto distance2 = [x, y](Spot s) {
            const int dx = spotX(s) - x, dy = spotY(s) - y;
            return qint64(dx) * dx + qint64(dy) * dy;
        };
        if (here == kNoPaper || distance2(candidate) < distance2(here))
            here = candidate;
    }

    // Marks the grid points within kEdgeReach of a change of paper colour.
    void markEdges()
    {
        std::vector<std::uint8_t> nearChange(cells_.size(), 0);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const bool change = (x + 1 < width_ && cell(x + 1, y) != cell(x, y))
                                    || (y + 1 < height_ && cell(x, y + 1) != cell(x, y));
                if (!change)
                    continue;
                for (int k = std::max(0, x - kEdgeReach); k <= std::min(width_ - 1, x + 1 + kEdgeReach); ++k)
                    nearChange[size_t(y) * width_ + k] = 1;
            }
        }
        edge_.assign(cells_.size(), 0);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (!nearChange[size_t(y) * width_ + x])
                    continue;
                for (int k = std::max(0, y - kEdgeReach); k <= std::min(height_ - 1, y + 1 + kEdgeReach); ++k)
                    edge_[size_t(k) * width_ + x] = 1;
            }
        }
    }

    // How far a pixel near the meeting of two areas stands out. The edge between them is paper
    // too, so that a button keeps no outline that the engine could take for a letter or a
    // bracket: an edge pixel is one area's colour, the other's, or a blend of both.
    int edgeDarkness(QRgb pixel, QRgb background, int x, int y) const
    {
        int level = difference(pixel, background);
        for (int ny = std::max(0, y - kEdgeReach); ny <= std::min(height_ - 1, y + kEdgeReach) && level > 0; ++ny) {
            for (int nx = std::max(0, x - kEdgeReach); nx <= std::min(width_ - 1, x + kEdgeReach); ++nx) {
                const QRgb other = cell(nx, ny);
                if (other == background)
                    continue;
                level = between(pixel, background, other) ? 0 : std::min(level, difference(pixel, other));
            }
        }
        return level;
    }

    const QRgb* pixels_;
    qsizetype stride_;
    int step_;
    int width_;
    int height_;
    // Per grid point: first its area's union-find parent, then its nearest paper, then the
    // colour of that paper.
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint8_t> edge_;   // grid points near a change of paper colour
};

} // namespace

QImage inkOnPaper(const QImage& screen, int minSidePx)
{
    const QImage rgb = screen.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull() || rgb.width() >= 0xffff || rgb.height() >= 0xffff)
        return rgb.convertToFormat(QImage::Format_Grayscale8);
    const int step = std::max(1, minSidePx / kGridSidePx);
    Sheet sheet(rgb, step);
    if (!sheet.findPaper(std::max(2, minSidePx / step)))
        return rgb.convertToFormat(QImage::Format_Grayscale8);
    sheet.findPaperColours();
    return sheet.ink(rgb);
}

} // namespace quib
