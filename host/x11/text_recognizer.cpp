#include "host/x11/text_recognizer.h"

#include "host/x11/ink_on_paper.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quib {

namespace {

// Words further apart than this many average character widths are separate items (menu
// entries, a label and its value, two buttons): an ordinary space is about half a character wide,
// under one and a half in a fixed-width font.
constexpr double kItemGapInCharacters = 2.0;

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

std::vector<TextLine> TextRecognizer::splitAtWideGaps(const TextLine& line)
{
    if (line.words.size() < 2)
        return {line};
    int inkWidth = 0;
    qsizetype characters = 0;
    for (const TextWord& word : line.words) {
        inkWidth += word.box.width();
        characters += word.text.size();
    }
    const double widestSpace = kItemGapInCharacters * inkWidth / std::max<qsizetype>(1, characters);

    std::vector<TextLine> items;
    size_t first = 0;
    for (size_t i = 1; i <= line.words.size(); ++i) {
        if (i < line.words.size() && line.words[i].box.left() - line.words[i - 1].box.right() <= widestSpace)
            continue;
        // Each item spans the line's height, so that items keep the line's place in the order.
        TextLine item;
        const int left = line.words[first].box.left(), right = line.words[i - 1].box.right();
        item.box = QRect(left, line.box.top(), right - left + 1, line.box.height());
        for (size_t k = first; k < i; ++k) {
            item.text += (k > first ? QStringLiteral(" ") : QString()) + line.words[k].text;
            item.words.push_back(line.words[k]);
        }
        items.push_back(std::move(item));
        first = i;
    }
    // Unsplit, the line keeps the engine's own text and box.
    if (items.size() == 1)
        return {line};
    return items;
}

std::optional<std::vector<TextLine>> TextRecognizer::recognize(const QImage& image,
                                                               int pixelsPerInch, QString* error)
{
    // Dark ink on white paper, whatever the screen's colours; a flat area is at least a twelfth
    // of an inch across (8 points), wider than the strokes of any but the largest headings.
    const QImage grey = inkOnPaper(image, std::max(2, pixelsPerInch / 12));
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
            for (TextLine& line : *results[i]) {
                line.box.translate(0, top);
                for (TextWord& word : line.words)
                    word.box.translate(0, top);
            }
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
        for (const TextLine& line : *results[i]) {
            std::vector<TextLine> items = splitAtWideGaps(line);
            lines.insert(lines.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
    }
    return lines;
}

} // namespace quib
