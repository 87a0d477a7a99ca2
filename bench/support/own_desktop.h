#pragma once

// For benchmarks that need real focus, stacking and activation: the benchmark runs itself again
// on a desktop of its own (a private X server with a window manager), once.
#include <QProcess>
#include <QStringList>

namespace quib::bench {

// True when this process already runs on the benchmark's own desktop.
inline bool onOwnDesktop()
{
    return !qEnvironmentVariableIsEmpty("QUIB_BENCH_ON_DESKTOP");
}

// Runs this program again, with the same arguments, on a desktop of its own; its exit status.
// `sourceDir` is the checkout, which holds the desktop's launcher.
inline int runOnOwnDesktop(int argc, char** argv, const QString& sourceDir)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    qputenv("QUIB_BENCH_ON_DESKTOP", "1");
    return QProcess::execute(sourceDir + QStringLiteral("/tests/support/with_desktop.sh"), args);
}

} // namespace quib::bench
