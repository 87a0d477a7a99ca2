#pragma once

#include <QWidget>

#include <functional>

namespace quib {

// A translucent orange frame around a box of the screen, above every other window. It takes
// neither the keyboard nor the pointer, and its shape is the frame alone, so what it frames
// stays visible and clickable with or without a compositor.
// With `onEscape`, it takes the keyboard instead while it shows, and Escape pressed in it calls
// `onEscape`: where no other way to hear Escape exists (a Wayland desktop lets no client grab a
// key).
class FrameWindow final : public QWidget {
public:
    static constexpr int kGapPx = 4;   // between the box and the frame
    static constexpr int kWidthPx = 4; // of the frame's band

    explicit FrameWindow(std::function<void()> onEscape = {});
    // Places the frame around `boxPt` and shows it.
    void frame(const QRectF& boxPt);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onEscape_;
};

} // namespace quib
