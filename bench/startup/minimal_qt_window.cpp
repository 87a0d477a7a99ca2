// The reference: the least a Qt program must do to show a window, with the same time stamps
// as Quib's start.
#include "log/startup_trace.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {

// Marks the first frame: the toolkit paints and flushes it as it handles the expose event.
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !marked_) {
            marked_ = true;
            watched->event(event);
            quib::StartupTrace::mark("first_frame");
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool marked_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    quib::StartupTrace::mark("main");
    QApplication app(argc, argv);
    quib::StartupTrace::mark("toolkit");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt"));
    window.resize(600, 760);
    FirstFrame frame;
    window.winId();  // the native window, to watch
    window.windowHandle()->installEventFilter(&frame);
    window.show();
    return app.exec();
}
