#include "host/x11/text_recognizer.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quib {

namespace {

// Rows whose pixels all lie this close to the row's first pixel count as blank.
constexpr int kBlankTolerance = 12;

bool isBlankRow(const QImage& grey, int y)
{
    const uchar* row = grey.constScanLine(y);
    const int first = row[0];
    for (int x = 1; x < grey.width(); ++x) {
        if (std::abs(row[x] - first) > kBlankTolerance)
            return false;
    }
    return true;
}

} // namespace

TextRecognizer::TextRecognizer(int engineCount)
    : engineCount_(std::max(1, engineCount))
{
}

TextRecognizer::~TextRecognizer() = default;

std::vector<int> TextRecognizer::bandCuts(const QImage& grey, int bands, int minBlankRows)
{
    std::vector<int> cuts;
    const int height = grey.height();
    if (bands < 2 || height < 2 || grey.width() < 1)
        return cuts;
    std::vector<bool> blank(height);
    for (int y = 0; y < height; ++y)
        blank[y] = isBlankRow(grey, y);

    // Even splits of the rows that hold something: blank stretches cost the engine nothing.
    std::vector<int> inkedBefore(height + 1, 0);
    for (int y = 0; y < height; ++y)
        inkedBefore[y + 1] = inkedBefore[y] + (blank[y] ? 0 : 1);
    const int inked = inkedBefore[height];
    if (inked == 0)
        return cuts;

    const int window = height / bands / 2;
    for (int k = 1; k < bands; ++k) {
        int target = 0;
        while (target < height && inkedBefore[target + 1] * bands < inked * k)
            ++target;
        const int floor = cuts.empty() ? 1 : cuts.back() + 1;
        const int from = std::max(floor, target - window);
        const int to = std::min(height - 2, target + window);
        int bestMiddle = -1, bestLength = 0, bestDistance = 0;
        for (int y = from; y <= to;) {
            if (!blank[y]) {
                ++y;
                continue;
            }
            // A run that reaches into the window counts whole.
            while (y > floor && blank[y - 1])
                --y;
            int end = y;
            while (end < height && blank[end])
                ++end;
            const int length = end - y;
            const int middle = y + length / 2;
            const int distance = std::abs(middle - target);
            if (length >= minBlankRows
                && (length > bestLength || (length == bestLength && distance < bestDistance))) {
                bestMiddle = middle;
                bestLength = length;
                bestDistance = distance;
            }
            y = end;
        }
        if (bestMiddle > 0 && bestMiddle < height - 1)
            cuts.push_back(bestMiddle);
    }
    return cuts;
}

std::optional<std::vector<TextLine>> TextRecognizer::recognize(const QImage& image,
                                                               int pixelsPerInch, QString* error)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // A gap between two lines of text is a few rows at one pixel per point; the gap between an
    // accent and its letter is one or two, and must not be cut.
    const int minBlankRows = std::max(3, pixelsPerInch * 3 / 96);
    std::vector<int> edges = bandCuts(grey, engineCount_, minBlankRows);
    edges.insert(edges.begin(), 0);
    edges.push_back(grey.height());
    const size_t bands = edges.size() - 1;

    while (engines_.size() < bands)
        engines_.push_back(nullptr);
    std::vector<std::optional<std::vector<TextLine>>> results(bands);
    std::vector<std::optional<QString>> loadErrors(bands);
    auto runBand = [&](size_t i) {
        // Engines are loaded on the thread that uses them first, in parallel with the others.
        if (!engines_[i])
            engines_[i] = loadOcrEngine();
        if ((loadErrors[i] = engines_[i]->loadError()))
            return;
        const int top = edges[i];
        results[i] = engines_[i]->recognize(grey.constScanLine(top), grey.width(),
                                            edges[i + 1] - top, grey.bytesPerLine(), pixelsPerInch);
        if (results[i]) {
            for (TextLine& line : *results[i])
                line.box.translate(0, top);
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < bands; ++i)
        helpers.emplace_back(runBand, i);
    runBand(0);
    for (std::thread& helper : helpers)
        helper.join();

    std::vector<TextLine> lines;
    for (size_t i = 0; i < bands; ++i) {
        if (loadErrors[i]) {
            engines_[i].reset();  // try loading again next time
            if (error)
                *error = *loadErrors[i];
            return std::nullopt;
        }
        if (!results[i]) {
            if (error)
                *error = QStringLiteral("El reconocimiento de texto ha fallado");
            return std::nullopt;
        }
        lines.insert(lines.end(), results[i]->begin(), results[i]->end());
    }
    return lines;
}

} // namespace quib
