#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace quib {

// A part of a page that can be read on its own, and how much ink it holds.
struct InkPiece {
    QRect box;
    qint64 inkPixels = 0;
};

// Cuts an 8-bit page of dark ink on white paper into parts that can be read apart, so that
// several engines share the work evenly and none reads empty paper.
//
// A part is cut in two along its blank stretch, rows across or columns down, that shares its ink
// most evenly, for as long as it holds more than a `count`-th of the page's ink. Stretches are
// wide enough never to run through a line of text (a few rows between lines; between things side
// by side, more than the widest space between words) at `pixelsPerInch` (96 for one pixel per
// point). Rules (the thin lines that frame windows and boxes) are blank to the cutting, so a
// framed pane is cut like an open one. Each part is then trimmed to its ink, with a few pixels of
// paper kept around it where the part reaches that far.
//
// Returns the parts with ink in reading order (top to bottom; left to right inside a band); none
// for blank paper. Pixels within a few levels of white are paper.
std::vector<InkPiece> inkPieces(const QImage& page, int count, int pixelsPerInch);

} // namespace quib
