#pragma once

#include "host/x11/ocr_engine.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quib {

// Reads the text lines of a screen image with several engines at once: the image is cut into
// pieces along blank gaps (inkPieces) and each engine, on its own thread, takes the next piece
// as soon as it is free. Engines are loaded on first use and kept. One recognize() at a time;
// call it off the main thread.
class TextRecognizer {
public:
    // `engineCount` engines at most (at least one); fewer when the image has fewer pieces.
    explicit TextRecognizer(int engineCount);
    ~TextRecognizer();

    // The lines of the image, piece by piece in reading order, each piece's in the engine's. The
    // engines see the image as dark ink on white paper (inkOnPaper), so light text on a coloured
    // button reads like any other. Items of a line that stand visibly apart (a menu bar, a label
    // and its value) come as lines of their own, so that each one's box is where it is.
    // `pixelsPerInch` is the image's text scale (96 for an ordinary screen at one pixel per point);
    // the engines read the pieces enlarged by `readScale`, and the lines are in pixels of the
    // image so enlarged. Text far taller than body text (headings, large buttons, slides) is read
    // once more on a copy at kLargeTextPixelsPerInch, where its letters suit the engine; those
    // lines take the place of what the first reading made of them when they hold more letters.
    // Fails (nullopt, with `error` set) when no engine can be loaded or recognition fails.
    std::optional<std::vector<TextLine>> recognize(const QImage& image, int pixelsPerInch, double readScale,
                                                   QString* error);

    // A line cut where the gap between two words is wider than two of the line's average
    // characters; the pieces keep the line's top and height. A line without words, or without
    // such a gap, comes back whole.
    static std::vector<TextLine> splitAtWideGaps(const TextLine& line);

    // `lines` with each of `large` (same pixels) put in the place of the lines whose middles it
    // covers, when it holds more letters and digits than they do together.
    static std::vector<TextLine> mergeLargeText(std::vector<TextLine> lines, const std::vector<TextLine>& large);

    static constexpr int kLargeTextPixelsPerInch = 48;

private:
    // The lines of a page of ink on paper at `pixelsPerInch`, cut into pieces for text of
    // `cutPixelsPerInch`, each read with `pad` pixels of paper around it; only the pieces
    // `worthReading` accepts, when given.
    std::optional<std::vector<TextLine>> readPage(const QImage& grey, int pixelsPerInch, int cutPixelsPerInch,
                                                  double readScale, int pad, QString* error,
                                                  const std::function<bool(const QRect&)>& worthReading = {});

    int engineCount_;
    std::vector<std::unique_ptr<OcrEngine>> engines_;
};

} // namespace quib
