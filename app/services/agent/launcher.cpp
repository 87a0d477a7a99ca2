#include "app/services/agent/launcher.h"

#include "app/platform/completer.h"
#include "app/services/agent/desktop_entries.h"
#include "app/services/errors.h"

#include <QProcess>

#include <memory>

#include <unistd.h>

namespace quib {

QCoro::Task<std::optional<int>> Launcher::runTool(Clock& clock, QString program, QStringList arguments)
{
    // Owned by nobody while it runs, and deleted when it ends: a QProcess that goes kills its
    // child, and what the user opened must outlive this call and Quib itself.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // The tools print nothing we use; their output must not fill a pipe and stall them.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // Its own session: a signal to Quib's terminal or process group does not reach it.
    process->setChildProcessModifier([] { ::setsid(); });
    auto ended = std::make_shared<Completer<std::optional<int>>>();
    QObject::connect(process, &QProcess::finished, process,
                     [process, ended](int code, QProcess::ExitStatus status) {
                         ended->complete(status == QProcess::NormalExit ? code : -1);
                         process->deleteLater();
                     });
    process->start();
    // Starting is a fork and exec; only the run itself is worth waiting for asynchronously.
    if (!process->waitForStarted(-1)) {
        delete process;
        throw QuibError(QStringLiteral("No se pudo ejecutar %1").arg(program));
    }
    const auto check = clock.singleShot(kStartCheck, [ended] { ended->complete(std::nullopt); });
    co_return co_await ended->wait();
}

QCoro::Task<> Launcher::open(Clock& clock, QString target)
{
    // xdg-open reads a leading "-" as one of its options.
    if (target.startsWith(QLatin1Char('-')))
        throw QuibError(QStringLiteral("No se puede abrir \"%1\"").arg(target));
    const QStringList arguments{target};
    co_await runTool(clock, QStringLiteral("xdg-open"), arguments);
}

QCoro::Task<bool> Launcher::openApp(Clock& clock, QString name)
{
    const auto entry = DesktopEntries::find(name);
    if (!entry)
        co_return false;
    const QStringList arguments{QStringLiteral("launch"), *entry};
    const std::optional<int> status = co_await runTool(clock, QStringLiteral("gio"), arguments);
    co_return !status || *status == 0;
}

bool Launcher::hasApp(const QString& name)
{
    return DesktopEntries::find(name).has_value();
}

} // namespace quib
