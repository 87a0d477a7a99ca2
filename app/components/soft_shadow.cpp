#include "app/components/soft_shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib {

namespace {

// Needs a sigma above zero, as it divides by it. Weights stop at three sigmas: a sigma of 6 gives
// a radius of 18 and 37 entries.
std::vector<float> gaussianKernel(double sigmaPx)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigmaPx)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigmaPx * sigmaPx));
        kernel[i + radius] = static_cast<float>(w);
        sum += w;
    }
    // Makes the weights add up to 1, so the inside of a large shape keeps its opacity.
    for (float& w : kernel)
        w = static_cast<float>(w / sum);
    return kernel;
}

// One pass of a separable blur: `count` lines of `length` samples; line k starts at
// k * lineStep and its samples are sampleStep apart (rows: 1, columns: the image width).
// Each line is copied between zeros, so every output sums the same products in the same order
// as a loop that skips the samples beyond the ends (adding 0 to a sum of non-negative terms
// changes nothing), with the taps outermost: the inner loop runs over contiguous floats.
void blurLines(const std::vector<float>& in, std::vector<float>& out, int count, int length,
               int lineStep, int sampleStep, const std::vector<float>& kernel)
{
    const int taps = static_cast<int>(kernel.size());
    const int radius = taps / 2;
    std::vector<float> padded(static_cast<std::size_t>(length + 2 * radius), 0.0f);
    std::vector<float> sums(static_cast<std::size_t>(length));
    for (int line = 0; line < count; ++line) {
        const int base = line * lineStep;
        for (int i = 0; i < length; ++i)
            padded[radius + i] = in[base + i * sampleStep];
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int t = 0; t < taps; ++t) {
            const float weight = kernel[t];
            const float* from = padded.data() + t;
            float* to = sums.data();
            for (int i = 0; i < length; ++i)
                to[i] += from[i] * weight;
        }
        for (int i = 0; i < length; ++i)
            out[base + i * sampleStep] = sums[i];
    }
}

} // namespace

SoftShadow makeSoftShadow(const QPainterPath& shape, QColor colour, double sigma,
                          double pixelsPerUnit)
{
    // Written as a negation so that NaN is rejected as well.
    if (shape.isEmpty() || !(pixelsPerUnit > 0))
        return {};
    // Matches the reach of the kernel, so the blur fades out inside the image.
    const double spread = 3 * std::max(0.0, sigma);
    const QRectF rect = shape.boundingRect().adjusted(-spread, -spread, spread, spread);
    const int width = std::max(1, static_cast<int>(std::ceil(rect.width() * pixelsPerUnit)));
    const int height = std::max(1, static_cast<int>(std::ceil(rect.height() * pixelsPerUnit)));

    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the fill covers only the shape.
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The pixel size was rounded up, so the scale is taken from it and not from pixelsPerUnit.
        // The image then maps exactly onto `rect`.
        p.scale(width / rect.width(), height / rect.height());
        p.translate(-rect.topLeft());
        p.fillPath(shape, Qt::black);
    }

    std::vector<float> alpha(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[y * width + x] = qAlpha(row[x]) / 255.0f;
    }
    // Without a blur the mask keeps its sharp edge.
    if (sigma > 0) {
        const std::vector<float> kernel = gaussianKernel(sigma * pixelsPerUnit);
        std::vector<float> tmp(alpha.size());
        blurLines(alpha, tmp, height, width, width, 1, kernel);
        // The same routine handles columns by swapping the two steps; the result ends up back in
        // `alpha`.
        blurLines(tmp, alpha, width, height, 1, width, kernel);
    }

    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = colour.rgba();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Coverage scales the colour's own alpha: 0.5 of 34 gives 17. The colour channels must
            // then be premultiplied to suit the image format.
            const int a = std::clamp(qRound(alpha[y * width + x] * qAlpha(rgb)), 0, 255);
            row[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), a));
        }
    }
    return {out, rect};
}

} // namespace quib
