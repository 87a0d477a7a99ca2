#pragma once

#include "host/drawn_region.h"

#include <QObject>
#include <QRegion>

class QWidget;

namespace quib {

class WindowShape;

// Keeps a translucent top-level widget's window cut down to what it draws. After each repaint,
// once the picture is complete, the rows that changed are read back from the window's backing
// store; when the drawn region differs from the last one it goes to the WindowShape, so a frame
// that only changes pixels inside the region costs no request. When the window is resized or
// about to show (Qt may have made its native window anew), its picture is drawn ahead offscreen
// and the region sent at once, together with the resize: a new size or a new window never shows
// its first frame in the old shape. Main thread only; must not outlive the widget.
class WindowShaper final : public QObject {
public:
    WindowShaper(QWidget& window, WindowShape& shape);

    const DrawnRegion& region() const { return region_; }
    // How many times a region went to the WindowShape.
    int regionsSent() const { return sent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readBack();
    void drawAhead();
    void send(unsigned long window);

    QWidget& window_;
    WindowShape& shape_;
    DrawnRegion region_;
    QRegion dirty_;  // repainted since the last read, in the widget's coordinates
    bool readQueued_ = false;
    bool drawingAhead_ = false;
    unsigned long shapedWindow_ = 0;
    int sent_ = 0;
};

} // namespace quib
