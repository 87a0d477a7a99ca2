/*
 * Hands wheel turns over an unfocused control to the nearest scroll area among its ancestors.
 */
#include "app/screens/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quib {

void WheelGuard::guard(QWidget* control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    // The control is the filter's parent, so Qt deletes the two together.
    control->installEventFilter(new WheelGuard(control));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = static_cast<QWidget*>(watched);
    if (event->type() != QEvent::Wheel || control->hasFocus())
        return false;
    // Not chosen: the wheel scrolls the page the control is on.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<QAbstractScrollArea*>(w)) {
            QCoreApplication::sendEvent(page->viewport(), event);
            return true;
        }
    }
    // Without a scroll area the ignored event can pass on to the parent, while true still keeps it
    // from the control.
    event->ignore();
    return true;
}

} // namespace quib
