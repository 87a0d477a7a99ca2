#include "host/x11/own_windows.h"

#include <QApplication>

namespace quib {

namespace {

// Qt's XEmbed tray icon: a top-level widget whose window lives inside the tray's. Hidden, the
// tray drops its slot to a pixel and never gives it back, and the icon's menu is lost.
bool isTrayIcon(const QWidget* widget)
{
    return widget->inherits("QSystemTrayIconSys");
}

} // namespace

std::vector<unsigned long> VisibleTopLevelWidgets::hide()
{
    std::vector<unsigned long> ids;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->windowHandle() || isTrayIcon(widget))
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
