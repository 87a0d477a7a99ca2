// Velmora Quib: the host program. Starts the application, hosts the app library in the main
// window and serves the native channel.
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/single_instance.h"

#include <QApplication>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Qt's GStreamer media backend crashes when GStreamer's own plugins are missing; the FFmpeg
    // one comes with Qt Multimedia and decodes the desktop's Ogg alert sounds by itself.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuib"));
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraQuib"));
    QApplication::setQuitOnLastWindowClosed(false);  // closing the window does not quit

    quib::host::SingleInstance instance(QStringLiteral("velmora-quib-%1").arg(getuid()));
    if (instance.tellRunning())
        return 0;

    quib::host::MainWindow window;
    quib::host::AppDelegate delegate(window);
    instance.listen([&delegate] { delegate.reopen(); });
    delegate.attach();

    QString error;
    if (!delegate.loadApp(QCoreApplication::applicationDirPath(), &error)) {
        QTextStream(stderr) << "Velmora Quib: no se pudo cargar la app: " << error << '\n';
        return 1;
    }
    return app.exec();
}
