#include "host/x11/text_recognizer.h"

#include "host/x11/ink_on_paper.h"
#include "host/x11/ink_pieces.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

namespace quib {

namespace {

// Words further apart than this many average character widths are separate items (menu
// entries, a label and its value, two buttons): an ordinary space is about half a character wide,
// under one and a half in a fixed-width font.
constexpr double kItemGapInCharacters = 2.0;

// Pieces of a page per engine: enough for engines that finish early to take over the rest.
constexpr int kPiecesPerEngine = 3;

// A piece of the page as the engine reads it: on its own, at the reading scale.
QImage atReadScale(const QImage& page, const QRect& box, double scale)
{
    const QImage piece = page.copy(box);
    const QSize size(std::max(1, qRound(box.width() * scale)), std::max(1, qRound(box.height() * scale)));
    if (size == piece.size())
        return piece;
    return piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

TextRecognizer::TextRecognizer(int engineCount)
    : engineCount_(std::max(1, engineCount))
{
}

TextRecognizer::~TextRecognizer() = default;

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

std::optional<std::vector<TextLine>> TextRecognizer::recognize(const QImage& image, int pixelsPerInch,
                                                               double readScale, QString* error)
{
    // Dark ink on white paper, whatever the screen's colours; a flat area is at least a twelfth
    // of an inch across (8 points), wider than the strokes of any but the largest headings.
    const QImage grey = inkOnPaper(image, std::max(2, pixelsPerInch / 12));
    const std::vector<InkPiece> pieces = inkPieces(grey, engineCount_ * kPiecesPerEngine, pixelsPerInch);

    const int readPixelsPerInch = qRound(pixelsPerInch * readScale);
    // The engines take the pieces largest first, each the next one as soon as it is free.
    std::vector<size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return pieces[a].inkPixels > pieces[b].inkPixels; });
    const size_t engines = std::clamp<size_t>(pieces.size(), 1, size_t(engineCount_));
    while (engines_.size() < engines)
        engines_.push_back(nullptr);
    std::vector<std::optional<std::vector<TextLine>>> results(pieces.size());
    std::vector<std::optional<QString>> loadErrors(engines);
    std::atomic<size_t> next = 0;
    auto read = [&](size_t e) {
        // Engines are loaded on the thread that uses them first, in parallel with the others.
        if (!engines_[e])
            engines_[e] = loadOcrEngine();
        if ((loadErrors[e] = engines_[e]->loadError()))
            return;
        for (size_t k = next++; k < order.size(); k = next++) {
            const QRect box = pieces[order[k]].box;
            const QImage piece = atReadScale(grey, box, readScale);
            const QPoint offset(qRound(box.x() * readScale), qRound(box.y() * readScale));
            std::optional<std::vector<TextLine>>& lines = results[order[k]];
            lines = engines_[e]->recognize(piece.constBits(), piece.width(), piece.height(), piece.bytesPerLine(),
                                           readPixelsPerInch);
            if (!lines)
                continue;
            for (TextLine& line : *lines) {
                line.box.translate(offset);
                for (TextWord& word : line.words)
                    word.box.translate(offset);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t e = 1; e < engines; ++e)
        helpers.emplace_back(read, e);
    read(0);
    for (std::thread& helper : helpers)
        helper.join();

    std::optional<QString> loadError;
    for (size_t e = 0; e < engines; ++e) {
        if (loadErrors[e]) {
            engines_[e].reset();  // try loading again next time
            loadError = loadErrors[e];
        }
    }
    // Engines that did load have read every piece, also those another could not take.
    const bool allRead = std::all_of(results.begin(), results.end(), [](const auto& piece) { return piece.has_value(); });
    if (!allRead || (loadError && pieces.empty())) {
        if (error)
            *error = loadError.value_or(QStringLiteral("El reconocimiento de texto ha fallado"));
        return std::nullopt;
    }
    std::vector<TextLine> lines;
    for (const std::optional<std::vector<TextLine>>& piece : results) {
        for (const TextLine& line : *piece) {
            std::vector<TextLine> items = splitAtWideGaps(line);
            lines.insert(lines.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
    }
    return lines;
}

} // namespace quib
