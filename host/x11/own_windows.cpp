#include "host/x11/own_windows.h"

#include <QApplication>

namespace quib {

std::vector<unsigned long> VisibleTopLevelWidgets::hide()
{
    std::vector<unsigned long> ids;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->windowHandle())
            continue;
        ids.push_back(widget->winId());
        // An open menu or tooltip is simply closed: shown again without the user it would
        // hold the pointer or float about on its own.
        const Qt::WindowType type = widget->windowType();
        if (type != Qt::Popup && type != Qt::ToolTip)
            hidden_.emplace_back(widget);
        widget->hide();
    }
    return ids;
}

void VisibleTopLevelWidgets::restore()
{
    for (const QPointer<QWidget>& widget : hidden_) {
        if (!widget)
            continue;
        // The user may be about to click or type into the window they were using.
        const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
    hidden_.clear();
}

} // namespace quib
