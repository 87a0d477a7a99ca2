#include "app/services/agent/launcher.h"

#include "app/services/agent/desktop_entries.h"
#include "app/services/errors.h"

#include <QCoroProcess>
#include <QProcess>

namespace quib {

QCoro::Task<int> Launcher::runTool(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The tools print nothing we use; their output must not fill a pipe and stall them.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Starting is a fork and exec; only the run itself is worth waiting for asynchronously.
    if (!process.waitForStarted(-1))
        throw QuibError(QStringLiteral("No se pudo ejecutar %1").arg(program));
    co_await qCoro(process).waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        co_return -1;
    co_return process.exitCode();
}

QCoro::Task<> Launcher::open(QString target)
{
    // xdg-open reads a leading "-" as one of its options.
    if (target.startsWith(QLatin1Char('-')))
        throw QuibError(QStringLiteral("No se puede abrir \"%1\"").arg(target));
    const QStringList arguments{target};
    co_await runTool(QStringLiteral("xdg-open"), arguments);
}

QCoro::Task<bool> Launcher::openApp(QString name)
{
    const auto entry = DesktopEntries::find(name);
    if (!entry)
        co_return false;
    const QStringList arguments{QStringLiteral("launch"), *entry};
    co_return co_await runTool(QStringLiteral("gio"), arguments) == 0;
}

bool Launcher::hasApp(const QString& name)
{
    return DesktopEntries::find(name).has_value();
}

} // namespace quib
