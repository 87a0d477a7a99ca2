// Velmora Quib: the host program. Starts the application, hosts the app library in the main
// window and serves the native channel; with an option, drives the instance that runs.
#include "host/app_delegate.h"
#include "host/command_line.h"
#include "host/desktop_backend.h"
#include "host/layout/install_layout.h"
#include "host/main_window.h"
#include "host/session_bus_warm_up.h"
#include "host/single_instance.h"
#include "host/wayland/layer_shell_probe.h"
#include "log/log_file.h"
#include "log/startup_trace.h"

#include <QApplication>
#include <QTextStream>

#include <optional>

#include <cstring>

using quib::host::CommandLine;
using Command = CommandLine::Command;

namespace {

QtMessageHandler previousHandler = nullptr;

// Warnings of Qt and of our own code also go to the log, where a failure's detail is looked for.
void logWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const bool named = context.category && std::strcmp(context.category, "default") != 0;
        quib::LogFile::write(named ? QString::fromLatin1(context.category) : QStringLiteral("aviso"), message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

int printText(const CommandLine& line)
{
    if (!line.error.isEmpty()) {
        QTextStream(stderr) << "velmora-quib: " << line.error << '\n';
        return 2;
    }
    QTextStream(stdout) << (line.command == Command::version ? CommandLine::versionText() : CommandLine::helpText());
    return 0;
}

// Whether the window has a display to open on: without one the toolkit aborts with a core dump.
// Only the X11 platform (ours on every desktop) is checked; a platform or display chosen on the
// command line is left to the toolkit.
bool displayNamed(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        for (const char* option : {"-display", "--display", "-platform", "--platform"})
            if (argument == QLatin1String(option) || argument.startsWith(QLatin1String(option) + QLatin1Char('=')))
                return true;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// On Wayland, Quib's window is an overlay where the compositor offers the layer shell (Qt's own
// Wayland platform, the window a layer surface); elsewhere (GNOME) it is an X11 window through
// XWayland, which the X11 code keeps above the others in its corner. Any other Wayland window
// would be an ordinary one, tiled or placed by the compositor, so a QT_QPA_PLATFORM=wayland
// meant for every program does not hold for Quib. Any other platform asked for explicitly stays.
// Returns the user's own value (nullopt: unset), for the programs Quib starts.
std::optional<QByteArray> choosePlatform()
{
    const std::optional<QByteArray> users =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? std::optional(qgetenv("QT_QPA_PLATFORM")) : std::nullopt;
    if (quib::host::sessionKindOf(QProcessEnvironment::systemEnvironment()) != quib::host::SessionKind::Wayland)
        return users;
    const QByteArray asked = users.value_or(QByteArray());
    if (!asked.isEmpty() && !asked.startsWith("wayland"))
        return users;
    if (quib::compositorOffersLayerShell()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return users;
}

} // namespace

int main(int argc, char** argv)
{
    quib::StartupTrace::mark("main");
    // Read before anything needs a display: help, the version and mistakes are text for a
    // terminal.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(arguments);
    if (!line.error.isEmpty() || line.command == Command::help || line.command == Command::version)
        return printText(line);

    // A request for the running Quib needs no display: it is told before anything Qt opens one.
    const QString socketPath = quib::host::SingleInstance::defaultSocketPath();
    QString problem;
    switch (quib::host::SingleInstance::claim(socketPath, CommandLine::requestFor(line.command), &problem)) {
    case quib::host::SingleInstance::Claim::handedOver:
        return 0;
    case quib::host::SingleInstance::Claim::refused:
        QTextStream(stderr) << "velmora-quib: " << problem << '\n';
        return 1;
    case quib::host::SingleInstance::Claim::first:
        break;
    }
    if (!CommandLine::startsQuib(line.command)) {
        QTextStream(stdout) << "Velmora Quib no está en marcha.\n";
        return line.command == Command::quit || line.command == Command::stop ? 0 : 1;
    }

    // Qt's GStreamer media backend crashes when GStreamer's own plugins are missing; the FFmpeg
    // one comes with Qt Multimedia and decodes the desktop's Ogg alert sounds by itself.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    const std::optional<QByteArray> usersPlatform = choosePlatform();
    if (!displayNamed(arguments)) {
        QTextStream(stderr) << "velmora-quib: no encuentro ninguna pantalla (DISPLAY está vacío). Abre Quib "
                               "desde tu escritorio.\n";
        return 1;
    }
    previousHandler = qInstallMessageHandler(logWarnings);
    QApplication app(argc, argv);
    quib::StartupTrace::mark("toolkit");
    const quib::host::SessionBusWarmUp sessionBus;
    // The toolkit has read it; the applications Quib opens get the user's own choice back.
    if (usersPlatform)
        qputenv("QT_QPA_PLATFORM", *usersPlatform);
    else
        qunsetenv("QT_QPA_PLATFORM");
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuib"));
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraQuib"));
    QApplication::setQuitOnLastWindowClosed(false); // closing the window does not quit

    quib::host::SingleInstance instance(socketPath);
    const quib::host::InstallLayout layout = quib::host::InstallLayout::ofProgram();
    quib::StartupTrace::mark("single_instance");
    quib::host::MainWindow window;
    quib::host::AppDelegate delegate(window);
    // Later launches wait for the socket while this one holds the lock: it opens with the
    // resident services, after the first frame.
    delegate.afterFirstFrame([&instance, &delegate] {
        instance.listen([&delegate](const QString& request) {
            if (request == QLatin1String("reopen"))
                delegate.reopen();
            else if (request == QLatin1String("quit"))
                QCoreApplication::quit();
            else if (const QString id = CommandLine::menuIdFor(request); !id.isEmpty())
                delegate.sendEvent(QStringLiteral("menu"), quib::channel::map({{"id", id}}));
        });
    });
    quib::StartupTrace::mark("delegate");
    delegate.attach();

    QString error;
    if (!delegate.loadApp(layout.libraryFolder(), &error)) {
        quib::LogFile::write(u"host", QStringLiteral("No se pudo cargar libApp.so: ") + error);
        QTextStream(stderr) << "Velmora Quib: no se pudo cargar la app: " << error << '\n';
        return 1;
    }
    return app.exec();
}
