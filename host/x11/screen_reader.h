#pragma once

#include "host/x11/ocr_result.h"
#include "host/x11/screen_source.h"
#include "host/x11/text_recognizer.h"

#include <QObject>
#include <QThreadPool>

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace quib {

// Reads the screen: its text lines ("ocrScreen") or a PNG of it ("captureScreen").
// Entered on the main thread. Scaling, encoding and recognition run on one worker thread (the
// recognizer adds its own engine threads); every `done` runs on the main thread, exactly once,
// unless the reader is destroyed first (then it never runs). Several requests may be in
// flight; each gets its own answer.
//
// Errors: "NO_PERMISSION" ("Falta el permiso de Grabación de pantalla") at once, inside the
// call, when the screen cannot be read; "CAPTURE_FAILED" with a message when the shot or the
// recognition fails.
class ScreenReader final : public QObject {
public:
    // How many engines recognise pieces of one screen side by side.
    static int defaultEngineCount();

    explicit ScreenReader(std::unique_ptr<ScreenSource> source,
                          int engineCount = defaultEngineCount(), QObject* parent = nullptr);
    ~ScreenReader() override;

    bool canCapture() const { return source_->canCapture(); }
    bool granted() const { return source_->granted(); }
    void requestAccess(std::function<void(bool, QString)> done) { source_->requestAccess(std::move(done)); }

    // Lines sorted by y only (stable, so equal y keeps the engine's order), boxes in points of
    // the whole desktop. With `areaPx` (desktop pixels) only that part of the monitors it
    // touches is read; an area on no monitor reads nothing (no lines, no error).
    void readText(std::function<void(OcrOutcome)> done);
    void readText(std::optional<QRect> areaPx, std::function<void(OcrOutcome)> done);
    // The screenshot at twice the display's point size, PNG encoded.
    void capturePng(std::function<void(PngOutcome)> done);

private:
    template <typename Outcome>
    void whenGrabbed(std::function<void(Outcome)> done,
                     std::function<Outcome(const Screenshot&)> work);

    std::unique_ptr<ScreenSource> source_;
    std::unique_ptr<TextRecognizer> recognizer_;
    QThreadPool worker_;
};

// The production reader: every monitor of the X display, hiding this process's top-level widgets.
std::unique_ptr<ScreenReader> makeX11ScreenReader();

} // namespace quib
