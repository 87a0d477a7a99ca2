// Time from process start until the window is viewable, for Velmora Quib and for a minimal Qt
// window, alternating runs; where Quib's time goes on its way to the first frame, stage by stage
// (from the time stamps both programs write when QUIB_STARTUP_TRACE names a file); and Quib's
// resident memory once it has settled.
//   startup_ms, minimal_qt_startup_ms   median: process start -> the window is viewable
//   startup_vs_minimal_qt                their ratio
//   first_frame_ms, minimal_qt_first_frame_ms   median: process start -> the first frame
//   first_frame_cpu_ms, minimal_qt_...     median CPU time (all threads) until the first frame
//   stage_*_ms                           median length of each stage before the first frame, and
//                                        in brackets the CPU time it took
//                                        (minimal_qt_stage_*_ms: the same stage of the reference)
//   session_bus_ready_ms                 median: the toolkit -> the session bus connected (on its
//                                        own thread); session_bus_ready_before_app_library_ms:
//                                        how long before the app library (and so the window's
//                                        show, which needs it) it was ready; negative: after
//   x_connections_before_first_frame     X connections open when the first frame goes out
//   *_after_first_frame_ms               when a service started, counted from the first frame
//   deferred / before_first_frame        which services started after / before it
//   rss_at_rest_mb                       Quib's resident memory 3 s after its window showed
//   load_average_start / _end            how busy the machine was
// Runs on a private session bus when none is given, as a desktop has one.
#include "bench/support/measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 11;
constexpr int kRestMs = 3000;

using quib::bench::loadAverage;
using quib::bench::median;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Whether a window titled `title` is viewable, asked on one connection kept open: starting a
// program (xwininfo) for every look would cost more than the start being measured moves.
class ViewableWatch {
public:
    ViewableWatch() : display_(XOpenDisplay(nullptr)) {}
    ~ViewableWatch()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool viewable(const QByteArray& title) const
    {
        return display_ && find(DefaultRootWindow(display_), title, 0);
    }

private:
    // Top-level windows, or one level down where a window manager framed them.
    bool find(Window parent, const QByteArray& title, int depth) const
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                if (title == name) {
                    XWindowAttributes attributes{};
                    found = XGetWindowAttributes(display_, children[i], &attributes) &&
                            attributes.map_state == IsViewable;
                }
                XFree(name);
            } else if (depth < 1) {
                found = find(children[i], title, depth + 1);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* display_;
};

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

// A mark of one start: when, after the process was started, and the CPU time it had used.
struct Mark {
    std::string stage;
    double ms = -1;
    double cpuMs = -1;
};
using Marks = std::vector<Mark>;

Marks readMarks(const QString& path, qint64 startNs)
{
    Marks marks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return marks;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            marks.push_back({parts[0].toStdString(), double(parts[1].toLongLong() - startNs) / 1e6,
                             double(parts[2].toLongLong()) / 1e6});
    }
    return marks;
}

// When `stage` was first marked; -1 when never.
double at(const Marks& marks, const std::string& stage)
{
    for (const Mark& mark : marks)
        if (mark.stage == stage)
            return mark.ms;
    return -1;
}

// The CPU time used until `stage`; -1 when never marked.
double cpuAt(const Marks& marks, const std::string& stage)
{
    for (const Mark& mark : marks)
        if (mark.stage == stage)
            return mark.cpuMs;
    return -1;
}

struct Run {
    double ms = -1;
    double rss = -1;
    Marks marks;
};

Run startOnce(const ViewableWatch& watch, const QString& program, const QString& title, bool rest)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString trace = home.filePath(QStringLiteral("trace"));
    env.insert(QStringLiteral("QUIB_STARTUP_TRACE"), trace);
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    const qint64 startNs = monotonicNs();
    process.start(program, {});
    Run run;
    while (timer.elapsed() < 30000) {
        if (watch.viewable(title.toUtf8())) {
            run.ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    // The first frame follows the mapping: its mark is waited for.
    for (int waited = 0; waited < 2000 && at(readMarks(trace, startNs), "first_frame") < 0; waited += 5)
        QThread::msleep(5);
    if (rest) {
        QThread::msleep(kRestMs);
        run.rss = rssMb(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
    run.marks = readMarks(trace, startNs);
    return run;
}

// Median length of the stage from mark `from` to mark `to` ("" = the process start), in wall
// time or in CPU time.
double stageMs(const std::vector<Run>& runs, const std::string& from, const std::string& to, bool cpu = false)
{
    const auto when = cpu ? cpuAt : at;
    std::vector<double> lengths;
    for (const Run& run : runs) {
        const double begin = from.empty() ? 0 : when(run.marks, from), end = when(run.marks, to);
        if (begin >= 0 && end >= 0)
            lengths.push_back(end - begin);
    }
    return median(lengths);
}

// A private session bus for the runs, unless one is given: Qt's tray and accessibility look for
// their services on it as on a desktop.
class SessionBus {
public:
    SessionBus()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(3000) || !daemon_.waitForReadyRead(3000))
            return;
        const QByteArray address = daemon_.readLine().trimmed();
        if (!address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~SessionBus()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }

private:
    QProcess daemon_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double loadStart = loadAverage();
    SessionBus bus;
    const ViewableWatch watch;
    std::vector<Run> quib, minimal;
    for (int i = 0; i < kRuns; ++i) {
        quib.push_back(startOnce(watch, QStringLiteral(QUIB_HOST_PROGRAM), QStringLiteral("Velmora Quib"), i == 0));
        minimal.push_back(startOnce(watch, QStringLiteral(QUIB_MINIMAL_PROGRAM), QStringLiteral("Minimal Qt"), false));
    }
    std::vector<double> quibMs, minimalMs;
    for (const Run& r : quib)
        quibMs.push_back(r.ms);
    for (const Run& r : minimal)
        minimalMs.push_back(r.ms);
    const double q = median(quibMs), m = median(minimalMs);
    std::printf("startup_ms: %.1f\n", q);
    std::printf("minimal_qt_startup_ms: %.1f\n", m);
    std::printf("startup_vs_minimal_qt: %.2f\n", m > 0 ? q / m : -1);
    const double frameQ = stageMs(quib, "", "first_frame"), frameM = stageMs(minimal, "", "first_frame");
    std::printf("first_frame_ms: %.1f\n", frameQ);
    std::printf("minimal_qt_first_frame_ms: %.1f\n", frameM);
    std::printf("first_frame_vs_minimal_qt: %.2f\n", frameM > 0 ? frameQ / frameM : -1);
    // CPU time (every thread) until the first frame: what a busy machine disturbs least.
    const auto cpuToFrame = [](const std::vector<Run>& runs) {
        std::vector<double> v;
        for (const Run& run : runs)
            if (const double cpu = cpuAt(run.marks, "first_frame"); cpu >= 0)
                v.push_back(cpu);
        return median(v);
    };
    const double cpuQ = cpuToFrame(quib), cpuM = cpuToFrame(minimal);
    std::printf("first_frame_cpu_ms: %.1f\n", cpuQ);
    std::printf("minimal_qt_first_frame_cpu_ms: %.1f\n", cpuM);
    std::printf("first_frame_cpu_vs_minimal_qt: %.2f\n", cpuM > 0 ? cpuQ / cpuM : -1);

    // Before the first frame, in the order they run.
    struct Stage {
        const char* key;
        const char* from;
        const char* to;
    };
    const Stage stages[] = {
        {"program_and_linked_libraries", "", "main"},
        {"toolkit", "main", "toolkit"},
        {"single_instance", "toolkit", "single_instance"},
        {"window_and_delegate", "single_instance", "delegate"},
        {"app_library_and_its_libraries", "delegate", "app_library"},
        {"app_window_shown", "app_library", "app_window_shown"},
        {"app_view", "app_window_shown", "app_main"},
        {"first_paint", "app_main", "first_frame"},
    };
    for (const Stage& s : stages)
        std::printf("stage_%s_ms: %.1f (cpu %.1f)\n", s.key, stageMs(quib, s.from, s.to),
                    stageMs(quib, s.from, s.to, true));
    const Stage reference[] = {
        {"program_and_linked_libraries", "", "main"},
        {"toolkit", "main", "toolkit"},
        {"first_paint", "toolkit", "first_frame"},
    };
    for (const Stage& s : reference)
        std::printf("minimal_qt_stage_%s_ms: %.1f (cpu %.1f)\n", s.key, stageMs(minimal, s.from, s.to),
                    stageMs(minimal, s.from, s.to, true));

    std::printf("session_bus_ready_ms: %.1f\n", stageMs(quib, "toolkit", "session_bus"));
    std::printf("session_bus_ready_before_app_library_ms: %.1f\n", stageMs(quib, "session_bus", "app_library"));

    // Qt's own connection plus those the host opens; the services that start after the frame.
    const Run& rested = quib.front();
    const double frame = at(rested.marks, "first_frame");
    int before = 1, total = 1;
    for (const Mark& mark : rested.marks)
        if (mark.stage == "x_connection") {
            ++total;
            before += frame >= 0 && mark.ms < frame ? 1 : 0;
        }
    std::printf("x_connections_before_first_frame: %d\n", before);
    std::printf("x_connections_at_rest: %d\n", total);
    std::string deferred, early;
    for (const char* service : {"settings", "active_windows", "tray", "voice"}) {
        const double ms = at(rested.marks, service);
        if (ms < 0)
            continue;
        std::printf("%s_after_first_frame_ms: %.1f\n", service, ms - frame);
        (ms > frame ? deferred : early) += std::string(" ") + service;
    }
    std::printf("deferred:%s\n", deferred.empty() ? " -" : deferred.c_str());
    std::printf("before_first_frame:%s\n", early.empty() ? " -" : early.c_str());
    std::printf("rss_at_rest_mb: %.1f\n", rested.rss);
    std::printf("load_average_start: %.2f\n", loadStart);
    std::printf("load_average_end: %.2f\n", loadAverage());
    return 0;
}
