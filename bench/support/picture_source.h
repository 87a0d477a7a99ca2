#pragma once

#include "host/x11/screen_source.h"

#include <QTimer>

namespace quib::bench {

// Hands a picture drawn at one pixel per point to the screen reader as if it were the screen.
class PictureSource final : public ScreenSource {
public:
    explicit PictureSource(QImage image) : image_(std::move(image)) {}
    bool canCapture() const override { return true; }
    void grab(std::function<void(GrabOutcome)> done) override
    {
        Screenshot shot{image_, 1.0, QSizeF(image_.size())};
        QTimer::singleShot(0, [done = std::move(done), shot] { done(shot); });
    }

private:
    QImage image_;
};

} // namespace quib::bench
