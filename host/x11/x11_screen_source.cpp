/*
 * Takes a screenshot without our own windows in it. A request starts a chain of timer steps: hide,
 * poll the server until the windows are unmapped, let the screen settle, read it, restore the
 * windows and answer. busy_ stays set for the whole chain, and callers that join meanwhile get the
 * same result.
 */
#include "host/x11/x11_screen_source.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <X11/Xlib.h>

namespace quib {

namespace {

constexpr int kUnmapPollMs = 5;
// A window manager may hold on to a window for a moment; after this we shoot anyway.
constexpr qint64 kUnmapGiveUpMs = 1000;

CaptureError captureFailed(const QString& message)
{
    return {QStringLiteral("CAPTURE_FAILED"), message};
}

} // namespace

X11ScreenSource::X11ScreenSource(std::unique_ptr<OwnWindows> ownWindows,
                                 std::chrono::milliseconds settle)
    : ownWindows_(std::move(ownWindows))
    , settle_(settle)
{
}

X11ScreenSource::~X11ScreenSource()
{
    // The pending timer steps die with this object, so the hidden windows have to be brought back
    // here.
    if (busy_)
        ownWindows_->restore();
}

bool X11ScreenSource::canCapture() const
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x_.isOpen())
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Reads a single pixel as a trial, since a display can be open and still refuse to give its
    // contents.
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

void X11ScreenSource::grab(std::function<void(GrabOutcome)> done)
{
    // A request that arrives while a shot is being prepared is served by that shot: it is
    // taken after the request came in.
    waiting_.push_back(std::move(done));
    if (busy_)
        return;
    busy_ = true;
    hiddenIds_ = ownWindows_->hide();
    unmapWait_.start();
    // Even with nothing to hide, the work starts from the event loop, so `done` is not called from
    // within grab().
    QTimer::singleShot(0, this, &X11ScreenSource::waitForUnmap);
}

void X11ScreenSource::waitForUnmap()
{
    bool allGone = true;
    if (x_.isOpen()) {
        Display* display = x_.display();
        XErrorTrap trap(display);
        for (unsigned long id : hiddenIds_) {
            XWindowAttributes attributes{};
            const Status status = XGetWindowAttributes(display, id, &attributes);
            // A window that no longer exists is gone too.
            if (trap.sync() && status && attributes.map_state != IsUnmapped) {
                allGone = false;
                break;
            }
        }
    }
    if (!allGone && unmapWait_.elapsed() < kUnmapGiveUpMs) {
        QTimer::singleShot(kUnmapPollMs, this, &X11ScreenSource::waitForUnmap);
        return;
    }
    // With no window hidden nothing has to repaint, so the settling time is skipped.
    QTimer::singleShot(hiddenIds_.empty() ? std::chrono::milliseconds(0) : settle_, this,
                       &X11ScreenSource::shoot);
}

void X11ScreenSource::shoot()
{
    GrabOutcome outcome = readScreen();
    ownWindows_->restore();
    hiddenIds_.clear();
    busy_ = false;
    // The list is moved out and busy_ cleared before the callbacks run, so one that calls grab()
    // again starts a new shot instead of changing the list being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        done(outcome);
}

GrabOutcome X11ScreenSource::readScreen() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return captureFailed(QStringLiteral("No hay pantalla"));
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull())
        return captureFailed(QStringLiteral("No se pudo leer la pantalla"));
    Screenshot shot;
    shot.image = pixmap.toImage();
    shot.sizePt = screen->size();
    shot.pixelsPerPoint = shot.sizePt.width() > 0 ? shot.image.width() / shot.sizePt.width() : 1;
    // The image is handed on in plain pixels; its scale travels in pixelsPerPoint.
    shot.image.setDevicePixelRatio(1);
    return shot;
}

} // namespace quib
