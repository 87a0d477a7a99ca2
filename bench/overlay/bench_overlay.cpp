// The overlay's cost while Quib animates, against a minimal QPainter widget repainting an area
// of the same size at the same rate, each in a process of its own under the same X server; and
// the overlay's resident memory over a long run.
//
// The overlay's window is cut to what it draws as the host does it (read back after each frame,
// X Shape requests when the outline changes), and that work counts in its figures.
//
// Prints: overlay_cpu_vs_minimal, overlay_cpu_pct, overlay_rss_growth_mb (and supporting
// figures, overlay_shape_updates_per_s among them), the CPU figures as medians over pairs of
// alternating runs. QUIB_BENCH_OVERLAY_SECONDS sets each CPU run (default 10),
// QUIB_BENCH_OVERLAY_PAIRS their number (default 5), QUIB_BENCH_OVERLAY_SOAK_SECONDS the memory
// run (default 600).
#include "app/app.h"
#include "app/components/quib_pill.h"
#include "app/controller/quib_controller.h"
#include "app/platform/clock.h"
#include "app/platform/paths.h"
#include "app/platform/preferences.h"
#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"
#include "app/screens/character_area.h"
#include "app/screens/overlay_view.h"
#include "app/services/tts/qt_speech_engine.h"
#include "bench/support/measure.h"
#include "host/window_shaper.h"
#include "host/x11/x11_window_shape.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <cstdio>
#include <map>

namespace {

constexpr int kWarmUpMs = 1500;
const QSize kCompact(220, 200);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int envSeconds(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Counts paints of the watched widget and collects, in window coordinates, every area that any
// widget of the window repainted.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& window, QWidget& counted) : window_(window), counted_(counted)
    {
        watch(&window);
        for (QWidget* w : window.findChildren<QWidget*>())
            watch(w);
    }
    void watch(QWidget* w) { w->installEventFilter(this); }
    void reset()
    {
        frames = 0;
        painted = QRegion();
    }
    int frames = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(w);
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == &counted_)
                ++frames;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            painted += QRect(w->mapTo(&window_, r.topLeft()), r.size());
        }
        return false;
    }

private:
    QWidget& window_;
    QWidget& counted_;
};

// A window like the host's: frameless, translucent, on top.
std::unique_ptr<QWidget> hostWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->resize(kCompact);
    return window;
}

void report(const std::map<std::string, double>& figures)
{
    for (const auto& [key, value] : figures)
        std::printf("%s: %.4f\n", key.c_str(), value);
    std::fflush(stdout);
}

// Runs the event loop for `ms`, calling `tick` every second.
void runFor(int ms, const std::function<void(int)>& tick = {})
{
    QEventLoop loop;
    QTimer second;
    int n = 0;
    QObject::connect(&second, &QTimer::timeout, [&] {
        if (tick)
            tick(++n);
    });
    second.start(1000);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The overlay as the app shows it: the real controller on the system's seams, phase ready,
// compact window at the bottom-right corner, Quib idle.
int runOverlay(int seconds, bool soak)
{
    QTemporaryDir home;
    auto window = hostWindow();
    auto shape = quib::makeX11WindowShape();
    quib::WindowShaper shaper(*window, *shape);
    auto clock = quib::makeSystemClock();
    auto windowManager = quib::makeQtWindowManager(*window);
    auto screen = quib::makeQtScreenInfo();
    auto preferences = quib::makeSettingsPreferences(home.filePath(QStringLiteral("settings.ini")));
    auto paths = quib::makeStandardPaths();
    quib::QuibController controller(quib::ControllerPlatform{
        *clock, *windowManager, *screen, *preferences, *paths, quib::makeQtSpeechEngine});
    controller.phase = quib::Phase::ready;
    controller.mood = quib::Mood::idle;

    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* app = new quib::QuibApp(controller, window.get());
    layout->addWidget(app);
    windowManager->show();
    controller.notifyListeners();

    auto* overlay = app->findChild<quib::OverlayView*>();
    if (!overlay) {
        std::fprintf(stderr, "bench_overlay: no overlay view\n");
        return 1;
    }
    quib::QuibPill* pill = overlay->character()->pill();
    PaintWatch paints(*window, *pill);
    runFor(kWarmUpMs);  // the entrance plays and settles

    if (soak) {
        const quib::Mood moods[] = {quib::Mood::idle, quib::Mood::listening, quib::Mood::talking,
                                    quib::Mood::thinking, quib::Mood::sleeping, quib::Mood::idle};
        // Settle the caches of every mood once, then measure from there.
        for (quib::Mood m : moods) {
            controller.mood = m;
            controller.notifyListeners();
            runFor(600);
        }
        const double start = rssMb();
        double peak = start;
        double half = start;
        runFor(seconds * 1000, [&](int s) {
            if (s % 10 == 0) {
                controller.mood = moods[(s / 10) % std::size(moods)];
                controller.notifyListeners();
            }
            if (s == seconds / 2)
                half = rssMb();
            peak = std::max(peak, rssMb());
        });
        const double end = rssMb();
        // Growth that stops early is caches filling; growth that goes on is a leak.
        report({{"rss_start_mb", start}, {"rss_end_mb", end}, {"rss_growth_mb", end - start},
                {"rss_peak_growth_mb", peak - start}, {"rss_growth_second_half_mb", end - half}});
        return 0;
    }

    const QRect area(overlay->character()->mapTo(window.get(), QPoint()), overlay->character()->size());
    paints.reset();
    const int shapes0 = shaper.regionsSent();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double secs = double(wall.nsecsElapsed()) / 1e9;
    long outside = 0;
    for (const QRect& r : paints.painted.subtracted(QRegion(area)))
        outside += long(r.width()) * r.height();
    report({{"cpu_pct", cpu / secs * 100}, {"fps", paints.frames / secs}, {"repaint_outside_px", double(outside)},
            {"area_w", double(area.width())}, {"area_h", double(area.height())},
            {"shape_updates_per_s", (shaper.regionsSent() - shapes0) / secs}});
    return 0;
}

// The reference: one plain widget of the same size in the same kind of window, repainted on
// the same animation clock.
class Minimal : public QWidget {
public:
    explicit Minimal(QWidget* parent) : QWidget(parent) {}
    int frame = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv(frame % 360, 120, 255));
    }
};

int runMinimal(int seconds, QSize size)
{
    auto window = hostWindow();
    auto* widget = new Minimal(window.get());
    widget->setGeometry(window->width() - size.width() - 6, window->height() - size.height() - 6,
                        size.width(), size.height());
    QVariantAnimation clock;
    clock.setDuration(60'000);
    clock.setStartValue(0.0);
    clock.setEndValue(1.0);
    clock.setLoopCount(-1);
    QObject::connect(&clock, &QVariantAnimation::valueChanged, widget, [widget] {
        ++widget->frame;
        widget->update();
    });
    window->show();
    clock.start();
    PaintWatch paints(*window, *widget);
    runFor(kWarmUpMs);
    paints.reset();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double secs = double(wall.nsecsElapsed()) / 1e9;
    report({{"cpu_pct", cpu / secs * 100}, {"fps", paints.frames / secs}});
    return 0;
}

std::map<std::string, double> child(const QStringList& args, const QString& display, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    std::map<std::string, double> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            out[line.left(colon).trimmed().toStdString()] = line.mid(colon + 1).trimmed().toDouble();
    }
    if (p.exitCode() != 0 || out.empty())
        std::fprintf(stderr, "bench_overlay: child %s failed\n", qPrintable(args.join(' ')));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.value(0) == QLatin1String("--child")) {
        QApplication app(argc, argv);
        const int seconds = args.value(2).toInt();
        if (args.value(1) == QLatin1String("overlay"))
            return runOverlay(seconds, false);
        if (args.value(1) == QLatin1String("soak"))
            return runOverlay(seconds, true);
        return runMinimal(seconds, QSize(args.value(3).toInt(), args.value(4).toInt()));
    }

    QCoreApplication app(argc, argv);
    QString display = qEnvironmentVariable("DISPLAY");
    std::unique_ptr<QProcess> xvfb;
    if (display.isEmpty()) {
        // No X server given: a private one of the usual size.
        int n = 140;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            ++n;
        display = QStringLiteral(":%1").arg(n);
        xvfb = std::make_unique<QProcess>();
        xvfb->start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
            QThread::msleep(50);
    }
    QTemporaryDir home;
    const int seconds = envSeconds("QUIB_BENCH_OVERLAY_SECONDS", 10);
    const int soakSeconds = envSeconds("QUIB_BENCH_OVERLAY_SOAK_SECONDS", 600);
    const int pairs = envSeconds("QUIB_BENCH_OVERLAY_PAIRS", 5);

    // Overlay and minimal runs alternate, so that other work on the machine weighs on both alike;
    // each figure is the median over the pairs.
    std::map<std::string, std::vector<double>> runs;
    bool failed = false;
    for (int i = 0; i < pairs && !failed; ++i) {
        auto overlay = child({QStringLiteral("--child"), QStringLiteral("overlay"), QString::number(seconds)},
                             display, home.path());
        const QSize area{int(overlay["area_w"]), int(overlay["area_h"])};
        auto minimal = child({QStringLiteral("--child"), QStringLiteral("minimal"), QString::number(seconds),
                              QString::number(area.width()), QString::number(area.height())},
                             display, home.path());
        failed = overlay.empty() || minimal.empty() || minimal["cpu_pct"] <= 0;
        if (failed)
            break;
        runs["ratio"].push_back(overlay["cpu_pct"] / minimal["cpu_pct"]);
        runs["overlay_cpu"].push_back(overlay["cpu_pct"]);
        runs["minimal_cpu"].push_back(minimal["cpu_pct"]);
        runs["overlay_fps"].push_back(overlay["fps"]);
        runs["minimal_fps"].push_back(minimal["fps"]);
        runs["outside"].push_back(overlay["repaint_outside_px"]);
        runs["shapes"].push_back(overlay["shape_updates_per_s"]);
    }
    auto soak = child({QStringLiteral("--child"), QStringLiteral("soak"), QString::number(soakSeconds)},
                      display, home.path());
    // Checked before reading the figures: operator[] would add the missing ones.
    failed = failed || soak.empty();
    const auto median = [&](const char* key) { return quib::bench::median(runs[key]); };

    std::printf("overlay_cpu_vs_minimal: %.2f\n", median("ratio"));
    std::printf("overlay_cpu_pct: %.2f\n", median("overlay_cpu"));
    std::printf("minimal_cpu_pct: %.2f\n", median("minimal_cpu"));
    std::printf("overlay_fps: %.1f\n", median("overlay_fps"));
    std::printf("minimal_fps: %.1f\n", median("minimal_fps"));
    std::printf("overlay_repaint_outside_px: %.0f\n", median("outside"));
    std::printf("overlay_shape_updates_per_s: %.1f\n", median("shapes"));
    std::printf("overlay_cpu_pairs: %d\n", int(runs["ratio"].size()));
    std::printf("load_average: %.2f\n", quib::bench::loadAverage());
    std::printf("overlay_rss_growth_mb: %.2f\n", soak["rss_growth_mb"]);
    std::printf("overlay_rss_peak_growth_mb: %.2f\n", soak["rss_peak_growth_mb"]);
    std::printf("overlay_rss_growth_second_half_mb: %.2f\n", soak["rss_growth_second_half_mb"]);
    std::printf("overlay_soak_seconds: %d\n", soakSeconds);
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return failed ? 1 : 0;
}
