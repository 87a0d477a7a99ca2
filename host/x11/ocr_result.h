#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace quib {

// The host's own names for what the app calls OcrLine and OcrResult: programs that drive both
// sides in one process (end-to-end tests, benchmarks) must not see two types of one name.

// One recognised line, in points of the whole desktop (top-left origin).
struct ScreenTextLine {
    QString t;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// The text of the part of the screen that was read: where it lies and its size in points,
// and its lines, top line first.
struct ScreenText {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::vector<ScreenTextLine> lines;
};

// A capture that could not be made: code "NO_PERMISSION" or "CAPTURE_FAILED" and a message.
struct CaptureError {
    QString code;
    QString message;
};

using OcrOutcome = std::variant<ScreenText, CaptureError>;
// The PNG bytes of the screenshot; nullopt when encoding gave nothing.
using PngOutcome = std::variant<std::optional<QByteArray>, CaptureError>;

} // namespace quib
