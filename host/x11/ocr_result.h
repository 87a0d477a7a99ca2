#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace quib {

// One recognised line, in points of the captured display, origin at its top-left corner.
struct OcrLine {
    QString t;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// The text of the screen: its size in points and its lines, top line first.
struct OcrResult {
    double width = 0;
    double height = 0;
    std::vector<OcrLine> lines;
};

// A capture that could not be made: code "NO_PERMISSION" or "CAPTURE_FAILED" and a message.
struct CaptureError {
    QString code;
    QString message;
};

using OcrOutcome = std::variant<OcrResult, CaptureError>;
// The PNG bytes of the screenshot; nullopt when encoding gave nothing.
using PngOutcome = std::variant<std::optional<QByteArray>, CaptureError>;

} // namespace quib
