#pragma once

#include "host/drawn_region.h"

#include <QObject>
#include <QPointer>

class QRegion;
class QWidget;
class QWindow;

namespace quib {

class WindowShape;

// Keeps a translucent top-level widget's window cut down to what it draws. A child of the
// window's, transparent and above every other, is painted last in each repaint: the picture is
// complete then and not yet on screen. The repainted part is read back from the window's
// backing store and, when the drawn region differs from the last one, goes to the WindowShape
// before the frame itself does, so a frame that only changes pixels inside the region costs no
// request. When the window is resized or about to show (Qt may have made its native window
// anew), its picture is drawn ahead offscreen and the region sent at once, together with the
// resize; a native window that Qt makes anew later gets it on its first expose, before anything
// is painted on it. A new size or a new window never shows its first frame in the old shape.
// The window itself paints nothing: what it shows is its children. Main thread only; must not
// outlive the widget.
class WindowShaper final : public QObject {
public:
    WindowShaper(QWidget& window, WindowShape& shape);
    ~WindowShaper() override;

    const DrawnRegion& region() const { return region_; }
    // How many times a region went to the WindowShape.
    int regionsSent() const { return sent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LastPainted;
    void readBack(const QRegion& dirty);
    void drawAhead();
    // Whether a child other than the last painted one is shown with the window.
    bool showsAnyChild() const;
    void send(unsigned long window);

    QWidget& window_;
    WindowShape& shape_;
    QPointer<LastPainted> last_;
    QPointer<QWindow> handle_; // the widget's window, watched for new native windows
    DrawnRegion region_;
    bool drawingAhead_ = false;
    unsigned long shapedWindow_ = 0;
    int sent_ = 0;
};

} // namespace quib
