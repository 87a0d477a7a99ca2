// Time from process start until the window is mapped, for Velmora Quib and for a minimal Qt
// window, alternating runs; plus Velmora Quib's resident memory once it has settled.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// An odd number, so the median is a time really measured: the fourth smallest of seven.
constexpr int kRuns = 7;

// xwininfo exits non-zero while no window has this title. "IsViewable" asks for more than
// existence: the window and its ancestors must be mapped, so one that is created but not yet shown
// doesn't count.
bool mapped(const QString& title)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    xwininfo.waitForFinished(2000);
    return xwininfo.exitCode() == 0 && xwininfo.readAllStandardOutput().contains("IsViewable");
}

// The kernel gives the figure in kB, so "VmRSS: 51200 kB" becomes 50.0. Returns -1 once the
// process is gone.
double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

struct Run {
    double ms = -1;
    double rss = -1;
};

Run startOnce(const QString& program, const QString& title, bool measureRss)
{
    // A new home for each run, so no settings or caches carry over from the run before. Declared
    // before the process, it is removed after it.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    Run run;
    while (timer.elapsed() < 30000) {
        // Each look starts an xwininfo process, so the time is only as fine as that process's run
        // plus the 5 ms sleep; both programs bear the same cost.
        if (mapped(title)) {
            run.ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(5);
    }
    if (measureRss) {
        QThread::msleep(3000);
        run.rss = rssMb(process.processId());
    }
    // The window must be gone before the next run of the same program, or its title would be found
    // at once and the time would come out near zero.
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<double> quib, minimal;
    double rss = -1;
    for (int i = 0; i < kRuns; ++i) {
        const Run q = startOnce(QStringLiteral(QUIB_HOST_PROGRAM), QStringLiteral("Velmora Quib"), i == 0);
        if (i == 0)
            rss = q.rss;
        quib.push_back(q.ms);
        minimal.push_back(startOnce(QStringLiteral(QUIB_MINIMAL_PROGRAM), QStringLiteral("Minimal Qt"), false).ms);
    }
    const double q = median(quib), m = median(minimal);
    std::printf("startup_ms: %.1f\n", q);
    std::printf("minimal_qt_startup_ms: %.1f\n", m);
    // -1 stands for no ratio, which also avoids dividing by zero.
    std::printf("startup_vs_minimal_qt: %.2f\n", m > 0 ? q / m : -1);
    std::printf("rss_at_rest_mb: %.1f\n", rss);
    return 0;
}
