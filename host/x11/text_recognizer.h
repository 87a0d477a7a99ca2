#pragma once

#include "host/x11/ocr_engine.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

namespace quib {

// Reads the text lines of a screen image with several engines at once: the image is cut into
// horizontal bands along blank rows and each band goes to its own engine on its own thread.
// Engines are loaded on first use and kept. One recognize() at a time; call it off the main thread.
class TextRecognizer {
public:
    // `engineCount` engines at most (at least one); fewer bands when the image has no blank
    // row near a cut.
    explicit TextRecognizer(int engineCount);
    ~TextRecognizer();

    // The lines of the image in pixels of `image`, band by band in the engines' reading order.
    // The engines see the image as dark ink on white paper (inkOnPaper), so light text on a
    // coloured button reads like any other. Items of a line that stand visibly apart (a menu bar, a label and its value) come as
    // lines of their own, so that each one's box is where it is.
    // `pixelsPerInch` is the image's text scale (96 for an ordinary screen at one pixel per point).
    // Fails (nullopt, with `error` set) when an engine cannot be loaded or recognition fails.
    std::optional<std::vector<TextLine>> recognize(const QImage& image, int pixelsPerInch,
                                                   QString* error);

    // Rows where the image may be cut into `bands` pieces without cutting through text: the
    // middle of the longest blank run, at least `minBlankRows` tall, near each split that
    // shares the non-blank rows evenly.
    static std::vector<int> bandCuts(const QImage& grey, int bands, int minBlankRows);

    // A line cut where the gap between two words is wider than two of the line's average
    // characters; the pieces keep the line's top and height. A line without words, or without
    // such a gap, comes back whole.
    static std::vector<TextLine> splitAtWideGaps(const TextLine& line);

private:
    int engineCount_;
    std::vector<std::unique_ptr<OcrEngine>> engines_;
};

} // namespace quib
