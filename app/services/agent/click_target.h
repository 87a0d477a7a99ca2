#pragma once

#include "app/services/native.h"

#include <QString>

#include <optional>
#include <vector>

namespace quib {

// Where a click on a named text goes: the screen line that matches it best, and the point.
struct ClickTarget {
    const OcrLine* line = nullptr;   // points into the lines it was found in
    double x = 0;
    double y = 0;
    double w = 0;   // width of the matched words, centred on x (the line's width for a whole match)
};

// Scores every line by its normalised text against the normalised target (as Agent::_norm
// leaves them): 3 when equal, 2 when the line starts with the target, 1 when it contains it.
// The first line with the highest score wins; a line that scores 0 never does. The point is the
// line's centre for a whole-line match; otherwise the middle of the matched words, placed along
// the line by the usual widths of the characters before them, so that "Ver" in a menu bar read
// as one line is clicked on "Ver" and not in the middle of the bar. Nothing when no line
// matches or nothing of the target survives normalisation.
std::optional<ClickTarget> findClickTarget(const std::vector<OcrLine>& lines, const QString& target);

// A text normalised as Agent::_norm does (lower case; only a-z, 0-9, á é í ó ú ñ ü and spaces;
// trimmed), with the position in the original text of every character kept.
struct NormalizedText {
    QString text;
    std::vector<qsizetype> source;
};
NormalizedText normalizeWithSource(const QString& text);

} // namespace quib
