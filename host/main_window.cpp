#include "host/main_window.h"

namespace quib::host {

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Velmora Quib"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
}

void MainWindow::setOverlay(bool on)
{
    if (on == overlay_)
        return;
    overlay_ = on;
    const bool visible = isVisible();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::Tool, on);
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    flags.setFlag(Qt::FramelessWindowHint);
    setWindowFlags(flags);  // re-creates the native window, which hides it
    if (visible)
        show();
    if (!on)
        activate();
}

void MainWindow::activate()
{
    raise();
    activateWindow();
}

} // namespace quib::host
