// Screen reading on Wayland against X11: the same dense Spanish screen read through the X11 path
// (the root window of the X display showing it) and through the Screenshot portal (the real
// xdg-desktop-portal on a bus of its own, its backend handing that screen as a new PNG each
// time), the two readings taking turns so that both see the same machine load.
#include "bench/support/ocr_runs.h"
#include "bench/support/spanish_page.h"
#include "host/wayland/portal_screen_source.h"
#include "host/x11/own_windows.h"
#include "host/x11/screen_reader.h"
#include "host/x11/x11_screen_source.h"
#include "tests/support/real_portal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace quib;
using namespace quib::bench;

namespace {

constexpr int kRuns = 5;

// The picture on screen is another application's: nothing to hide for the shot.
class NothingOfOurs final : public OwnWindows {
public:
    std::vector<unsigned long> hide() override { return {}; }
    void restore() override {}
};

// One picture of the screen, waited for.
std::optional<Timed> grabOnce(ScreenSource& source, QImage* picture = nullptr)
{
    std::optional<Timed> taken;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    source.grab([&](GrabOutcome outcome) {
        if (const auto* shot = std::get_if<Screenshot>(&outcome)) {
            taken = Timed{true, double(timer.nsecsElapsed()) / 1e6, 0};
            if (picture)
                *picture = shot->image;
        } else {
            std::fprintf(stderr, "capture failed: %s\n", qPrintable(std::get<CaptureError>(outcome).message));
        }
        loop.quit();
    });
    loop.exec();
    return taken;
}

// A session bus of this run's own, for the portal and its backend.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    QDBusConnection connect() const { return QDBusConnection::connectToBus(address, QStringLiteral("bench")); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return environment;
    }
    QString address;

private:
    QProcess daemon_;
};

QStringList textOf(const ScreenText& text)
{
    QStringList lines;
    for (const ScreenTextLine& line : text.lines)
        lines << line.t;
    return lines;
}

int fail(const char* why)
{
    std::fprintf(stderr, "bench_ocr_wayland: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("needs an X display (./quib bench starts one)");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const Page page = renderPage();

    // The screen, as another application would show it, at the top left of the display.
    QLabel view;
    view.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view.setPixmap(QPixmap::fromImage(page.image));
    view.setGeometry(0, 0, page.image.width(), page.image.height());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return fail("the screen did not show");
    QTest::qWait(300);

    auto x11Owned = std::make_unique<X11ScreenSource>(std::make_unique<NothingOfOurs>());
    X11ScreenSource& x11Source = *x11Owned;
    ScreenReader x11(std::move(x11Owned));
    if (!x11.canCapture())
        return fail("the X display cannot be read");

    // The portal's backend hands out exactly what the X11 path sees.
    QImage screen;
    if (!grabOnce(x11Source, &screen))
        return fail("no picture of the X display");
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("screen.png"));
    screen.save(picture);

    PrivateBus bus;
    if (bus.address.isEmpty())
        return fail("no private session bus (dbus-daemon)");
    QProcess backend;
    backend.setProcessEnvironment(bus.environment());
    backend.start(QStringLiteral(TEST_PORTAL), {QStringLiteral("--backend"), test::kTestBackendName,
                                                QStringLiteral("--picture"), picture});
    if (!backend.waitForReadyRead(10000))
        return fail("the portal backend did not start");
    QDBusConnection connection = bus.connect();
    test::RealPortal portal(bus.environment(), {});
    if (!test::desktopPortalOnBus(connection, true))
        return fail("xdg-desktop-portal did not start");
    auto portalOwned = std::make_unique<PortalScreenSource>(connection, std::make_unique<NothingOfOurs>());
    PortalScreenSource& portalSource = *portalOwned;
    ScreenReader wayland(std::move(portalOwned));

    std::vector<double> x11Grab, waylandGrab, x11Read, waylandRead;
    ScreenText x11Text, waylandText;
    for (int run = 0; run < kRuns; ++run) {
        const auto x11Shot = grabOnce(x11Source);
        const auto waylandShot = grabOnce(portalSource);
        Reading x11Reading = readScreen(x11);
        Reading waylandReading = readScreen(wayland);
        if (!x11Shot || !waylandShot || !x11Reading.ok || !waylandReading.ok)
            return fail("a reading failed");
        x11Grab.push_back(x11Shot->wallMs);
        waylandGrab.push_back(waylandShot->wallMs);
        x11Read.push_back(x11Reading.wallMs);
        waylandRead.push_back(waylandReading.wallMs);
        x11Text = std::move(x11Reading.text);
        waylandText = std::move(waylandReading.text);
    }

    std::printf("x11_word_accuracy: %.3f\n", wordAccuracy(page, x11Text));
    std::printf("wayland_word_accuracy: %.3f\n", wordAccuracy(page, waylandText));
    std::printf("x11_read_ms: %.0f\n", median(x11Read));
    std::printf("wayland_read_ms: %.0f\n", median(waylandRead));
    std::printf("wayland_vs_x11_time: %.2f\n", median(waylandRead) / median(x11Read));
    std::printf("x11_capture_ms: %.1f\n", median(x11Grab));
    std::printf("wayland_capture_ms: %.1f\n", median(waylandGrab));
    std::printf("same_text: %s\n", textOf(x11Text) == textOf(waylandText) ? "yes" : "no");
    std::printf("load_average: %.2f\n", loadAverage());
    backend.write("quit\n");
    backend.waitForFinished(3000);
    return 0;
}
