#pragma once

#include <QWidget>

namespace quib {

// A translucent orange frame around a box of the screen, above every other window. It takes
// neither the keyboard nor the pointer, and its shape is the frame alone, so what it frames
// stays visible and clickable with or without a compositor.
class FrameWindow final : public QWidget {
public:
    static constexpr int kGapPx = 4;     // between the box and the frame
    static constexpr int kWidthPx = 4;   // of the frame's band

    FrameWindow();
    // Places the frame around `boxPt` and shows it.
    void frame(const QRectF& boxPt);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quib
