#include "app/components/ring_raster.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quib {

void RingRaster::paint(QPainter& p, const QRectF& core, double strokePx, QRgb colour,
                       std::span<const Ring> rings)
{
    if (rings.empty())
        return;
    const float hw = float(std::max(0.0, core.width() / 2));
    const float hh = float(std::max(0.0, core.height() / 2));
    const float edge = float(strokePx / 2) + 0.5f;   // half the stroke plus half a pixel

    float reach = 0;
    for (const Ring& ring : rings)
        reach = std::max(reach, float(ring.radius) + edge);
    // Twice the centre, rounded: its parity decides whether the centre falls on a pixel's middle
    // (odd size) or between two pixels (even size), so pixel i mirrors onto size - 1 - i.
    const long cx2 = std::lround(2 * core.center().x());
    const long cy2 = std::lround(2 * core.center().y());
    const int width = 2 * static_cast<int>(std::ceil(hw + reach)) + int(cx2 & 1);
    const int height = 2 * static_cast<int>(std::ceil(hh + reach)) + int(cy2 & 1);
    const int left = static_cast<int>((cx2 - width) / 2);
    const int top = static_cast<int>((cy2 - height) / 2);
    if (canvas_.width() < width || canvas_.height() < height)
        canvas_ = QImage(std::max(width, canvas_.width()), std::max(height, canvas_.height()),
                         QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memset(canvas_.scanLine(y), 0, std::size_t(width) * sizeof(QRgb));

    // The colour at each opacity, premultiplied.
    std::array<QRgb, 256> shades;
    for (int a = 0; a < 256; ++a)
        shades[a] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), a));

    const float midX = width / 2.0f;    // the centre, in canvas pixels
    const float midY = height / 2.0f;
    const int halfCols = (width + 1) / 2;
    const int halfRows = (height + 1) / 2;
    for (const Ring& ring : rings) {
        const float radius = float(ring.radius);
        const float inner = std::max(0.0f, radius - edge);
        const float outer = radius + edge;
        const float level = float(std::clamp(ring.opacity, 0.0, 1.0)) * 255.0f;
        for (int y = 0; y < halfRows; ++y) {
            const float dy = std::max(0.0f, midY - (y + 0.5f) - hh);
            if (dy >= outer)
                continue;
            const float spanOut = std::sqrt(outer * outer - dy * dy);
            const float spanIn = dy < inner ? std::sqrt(inner * inner - dy * dy) : 0.0f;
            // The left half of the row: from the outer edge in to the inner edge, or to the
            // middle where the outline runs along the top.
            const int x0 = std::max(0, static_cast<int>(midX - hw - spanOut));
            const int x1 = std::min(halfCols - 1, spanIn > 0
                                                      ? static_cast<int>(midX - hw - spanIn) + 1
                                                      : halfCols - 1);
            auto* upper = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
            auto* lower = reinterpret_cast<QRgb*>(canvas_.scanLine(height - 1 - y));
            for (int x = x0; x <= x1; ++x) {
                const float dx = std::max(0.0f, midX - (x + 0.5f) - hw);
                const float off = std::abs(std::sqrt(dx * dx + dy * dy) - radius);
                if (off >= edge)
                    continue;
                const int alpha = static_cast<int>(std::min(1.0f, edge - off) * level + 0.5f);
                if (alpha <= qAlpha(upper[x]))
                    continue;
                upper[x] = upper[width - 1 - x] = lower[x] = lower[width - 1 - x] = shades[alpha];
            }
        }
    }
    p.drawImage(QPoint(left, top), canvas_, QRect(0, 0, width, height));
}

} // namespace quib
