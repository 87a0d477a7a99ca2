/*
 * Turns a left press followed by a large enough move into one request to the window manager to
 * drag the window. The press stores its position, the moves measure their distance from it, and
 * either the drag or a release ends the gesture.
 */
#include "app/screens/gesture_detector_drag.h"

#include "app/platform/window_manager.h"

#include <QMouseEvent>

namespace quib {

namespace {
constexpr int kStripHeight = 22;
constexpr int kSlopPx = 3;   // a move shorter than this is still a press
}

GestureDetectorDrag::GestureDetectorDrag(WindowManager& window, QWidget* parent)
    : QWidget(parent), window_(window)
{
}

GestureDetectorDrag* GestureDetectorDrag::asStrip(WindowManager& window, QWidget* parent)
{
    auto* strip = new GestureDetectorDrag(window, parent);
    strip->setFixedHeight(kStripHeight);
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return strip;
}

void GestureDetectorDrag::mousePressEvent(QMouseEvent* event)
{
    // Other buttons get the default handling and leave pressed_ alone.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressAt_ = event->position().toPoint();
    event->accept();
}

void GestureDetectorDrag::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // The distance is the sum of both axes: a move of (1, 1) counts 2 and is ignored, one of (2,
    // 1) counts 3 and starts the drag.
    if ((event->position().toPoint() - pressAt_).manhattanLength() < kSlopPx)
        return;
    // The window system owns the pointer from here until the button is released.
    pressed_ = false;
    window_.startDrag();
}

void GestureDetectorDrag::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace quib
