#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace quib {

// A line as the engine saw it, in pixels of the image it was given.
struct TextLine {
    QString text;
    QRect box;
};

// One Tesseract engine with the Spanish and English models loaded. Loading takes a few hundred
// milliseconds, so an engine is kept and reused. Not thread-safe: one recognition at a time.
class OcrEngine {
public:
    static constexpr const char* kLanguages = "spa+eng";

    // Loads the models; on failure loadError() says why and recognize() answers nothing.
    OcrEngine();
    ~OcrEngine();
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    std::optional<QString> loadError() const { return loadError_; }

    // The non-empty lines of an 8-bit grey image, in the engine's reading order.
    // `pixelsPerInch` tells the engine how large the text is likely to be.
    // Returns nullopt when the engine is not loaded or recognition failed.
    std::optional<std::vector<TextLine>> recognize(const uchar* grey, int width, int height,
                                                   int bytesPerLine, int pixelsPerInch);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::optional<QString> loadError_;
};

} // namespace quib
