#pragma once

#include "host/x11/ocr_engine.h"

#include <QImage>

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
    // image so enlarged. Fails (nullopt, with `error` set) when no engine can be loaded or
    // recognition fails.
    std::optional<std::vector<TextLine>> recognize(const QImage& image, int pixelsPerInch, double readScale,
                                                   QString* error);

    // A line cut where the gap between two words is wider than two of the line's average
    // characters; the pieces keep the line's top and height. A line without words, or without
    // such a gap, comes back whole.
    static std::vector<TextLine> splitAtWideGaps(const TextLine& line);

private:
    int engineCount_;
    std::vector<std::unique_ptr<OcrEngine>> engines_;
};

} // namespace quib
