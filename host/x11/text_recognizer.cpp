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
// Large text is read again at half a pixel per point, where a 48-point heading has letters of
// the size the engine reads best; lines under this height (points) there are left to the first
// reading.
constexpr double kLargeTextMinHeightPt = 32;
// Paper around each of those pieces: the engine drops letters that touch the picture's edge.
constexpr int kLargeTextPadPx = 12;

// A piece of the page as the engine reads it: on its own, at the reading scale, with `pad`
// pixels of paper around it.
QImage atReadScale(const QImage& page, const QRect& box, double scale, int pad)
{
    QImage piece = page.copy(box);
    const QSize size(std::max(1, qRound(box.width() * scale)), std::max(1, qRound(box.height() * scale)));
    if (size != piece.size())
        piece = piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Grayscale8);
    if (pad <= 0)
        return piece;
    QImage padded(piece.width() + 2 * pad, piece.height() + 2 * pad, QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < piece.height(); ++y)
        std::copy_n(piece.constScanLine(y), piece.width(), padded.scanLine(y + pad) + pad);
    return padded;
}

QRect scaledBox(const QRect& box, double factor)
{
    return QRect(qRound(box.x() * factor), qRound(box.y() * factor), qMax(1, qRound(box.width() * factor)),
                 qMax(1, qRound(box.height() * factor)));
}

TextLine scaledLine(const TextLine& line, double factor)
{
    TextLine out{line.text, scaledBox(line.box, factor), {}};
    for (const TextWord& word : line.words)
        out.words.push_back({word.text, scaledBox(word.box, factor)});
    return out;
}

// The most consecutive rows of `box` that hold ink: the height of its tallest band of text.
int tallestInkBand(const QImage& grey, const QRect& box)
{
    constexpr int kPaper = 128; // the gaps between small lines blur to light grey there
    int tallest = 0, run = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        const bool ink = std::any_of(row + box.left(), row + box.right() + 1, [](uchar v) { return v < kPaper; });
        run = ink ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

int letterCount(const QString& text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }));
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
    std::optional<std::vector<TextLine>> lines = readPage(grey, pixelsPerInch, pixelsPerInch, readScale, 0, error);
    if (!lines || pixelsPerInch <= kLargeTextPixelsPerInch)
        return lines;

    // Large letters again, on a small copy of the page: their strokes are wider than a flat
    // area above (so they came out as paper) and their size is far beyond what the engine reads
    // well. Here flat areas must be three times as wide, and only tall lines are kept.
    const double shrink = double(kLargeTextPixelsPerInch) / pixelsPerInch;
    const QImage small = image.scaled(qMax(1, qRound(image.width() * shrink)), qMax(1, qRound(image.height() * shrink)),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage smallGrey = inkOnPaper(small, std::max(2, kLargeTextPixelsPerInch / 4));
    // Cut with the gaps of text three times as large, so that a heading stays one piece; only
    // pieces with a band of ink about that tall are read, as most of a screen is small text.
    const int minHeight = qRound(kLargeTextMinHeightPt * kLargeTextPixelsPerInch / 96.0);
    const std::optional<std::vector<TextLine>> large =
        readPage(smallGrey, kLargeTextPixelsPerInch, 3 * kLargeTextPixelsPerInch, 1.0, kLargeTextPadPx, nullptr,
                 [&](const QRect& box) { return tallestInkBand(smallGrey, box) >= minHeight * 2 / 3; });
    if (!large)
        return lines;
    const double back = readScale / shrink;
    std::vector<TextLine> tall;
    for (const TextLine& line : *large) {
        if (line.box.height() >= minHeight)
            tall.push_back(scaledLine(line, back));
    }
    return mergeLargeText(std::move(*lines), tall);
}

std::vector<TextLine> TextRecognizer::mergeLargeText(std::vector<TextLine> lines, const std::vector<TextLine>& large)
{
    for (const TextLine& big : large) {
        // What the first reading made of the same place: the large reading replaces it only when it
        // found more letters there.
        int before = 0;
        std::vector<size_t> inside;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (big.box.contains(lines[i].box.center())) {
                inside.push_back(i);
                before += letterCount(lines[i].text);
            }
        }
        if (letterCount(big.text) <= before)
            continue;
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            lines.erase(lines.begin() + std::ptrdiff_t(*it));
        // In the place of the first line it replaces, or by its top among the rest.
        const auto at = inside.empty() ? std::find_if(lines.begin(), lines.end(),
                                                      [&](const TextLine& l) { return l.box.top() > big.box.top(); })
                                       : lines.begin() + std::ptrdiff_t(inside.front());
        std::vector<TextLine> items = splitAtWideGaps(big);
        lines.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    return lines;
}

std::optional<std::vector<TextLine>> TextRecognizer::readPage(const QImage& grey, int pixelsPerInch,
                                                              int cutPixelsPerInch, double readScale, int pad,
                                                              QString* error,
                                                              const std::function<bool(const QRect&)>& worthReading)
{
    std::vector<InkPiece> pieces = inkPieces(grey, engineCount_ * kPiecesPerEngine, cutPixelsPerInch);
    if (worthReading)
        std::erase_if(pieces, [&](const InkPiece& piece) { return !worthReading(piece.box); });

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
            const QImage piece = atReadScale(grey, box, readScale, pad);
            const QPoint offset(qRound(box.x() * readScale) - pad, qRound(box.y() * readScale) - pad);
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
