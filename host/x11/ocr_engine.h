#pragma once

#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quib {

// A word as the engine saw it, in pixels of the image it was given.
struct TextWord {
    QString text;
    QRect box;
};

// A line as the engine saw it, with its words when the engine tells them apart.
struct TextLine {
    QString text;
    QRect box;
    std::vector<TextWord> words;
};

// One text recognition engine with the Spanish and English models loaded. Loading takes a few
// hundred milliseconds, so an engine is kept and reused. Not thread-safe: one recognition at a
// time.
class OcrEngine {
public:
    static constexpr const char* kLanguages = "spa+eng";

    virtual ~OcrEngine() = default;

    // Why the engine could not be loaded; then recognize() answers nothing.
    virtual std::optional<QString> loadError() const = 0;

    // The non-empty lines of an 8-bit grey image, in the engine's reading order.
    // `pixelsPerInch` tells the engine how large the text is likely to be.
    // Returns nullopt when the engine is not loaded or recognition failed.
    virtual std::optional<std::vector<TextLine>> recognize(const uchar* grey, int width, int height,
                                                           int bytesPerLine, int pixelsPerInch) = 0;
};

// A Tesseract engine from the OCR module among the program's libraries (libquib_ocr.so). The module is
// loaded on first use, from any thread: Tesseract and the libraries it brings would cost every
// start of the program tens of milliseconds, whether or not the screen is ever read. Without the
// module the engine says so through loadError().
std::unique_ptr<OcrEngine> loadOcrEngine();

} // namespace quib

// The module's one entry point, "quib_ocr_new_engine".
using QuibNewOcrEngine = quib::OcrEngine*();
