#pragma once

#include <QImage>

namespace quib {

// The text of a screen picture as dark ink on white paper, whatever its colours on screen.
//
// Every flat area (a window, a panel, a bar, a button: a connected stretch of one colour, or of
// a gentle gradient, that holds a square of `minSidePx` pixels) becomes paper; every other pixel
// becomes ink as dark as it differs from the nearest flat area. White text on a blue button,
// light text in a dark editor and dark text on a page then all look the same to the recognition
// engine, which binarises a whole picture with one threshold and reads dark on light best.
//
// Returns an 8-bit grey image of the same size; a picture without any flat area comes back as
// its plain grey values. Blocking; safe to call from any thread.
QImage inkOnPaper(const QImage& screen, int minSidePx);

} // namespace quib
