#include "host/x11/x11_screen_source.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    // The whole desktop, every monitor, in the X server's pixels: the caller keeps the part it
    // may read, and the pixels line up with the ones clicks go to.
    const DesktopSpace space = DesktopSpace::current();
    if (space.isEmpty() || !x_.isOpen())
        return captureFailed(QStringLiteral("No hay pantalla"));
    Display* display = x_.display();
    XWindowAttributes root{};
    XErrorTrap trap(display);
    XImage* picture = nullptr;
    if (XGetWindowAttributes(display, x_.root(), &root))
        picture = XGetImage(display, x_.root(), 0, 0, unsigned(root.width), unsigned(root.height), AllPlanes, ZPixmap);
    trap.sync();
    if (!picture)
        return captureFailed(QStringLiteral("No se pudo leer la pantalla"));
    QImage image;
    if (picture->bits_per_pixel == 32)
        image = QImage(reinterpret_cast<const uchar*>(picture->data), picture->width, picture->height,
                       picture->bytes_per_line, QImage::Format_RGB32)
                    .copy();
    else if (picture->bits_per_pixel == 16)
        image = QImage(reinterpret_cast<const uchar*>(picture->data), picture->width, picture->height,
                       picture->bytes_per_line, QImage::Format_RGB16)
                    .convertToFormat(QImage::Format_RGB32);
    XDestroyImage(picture);
    if (image.isNull())
        return captureFailed(QStringLiteral("No se pudo leer la pantalla"));
    Screenshot shot;
    shot.image = std::move(image);
    shot.pixelsPerPoint = space.primary().pixelsPerPoint;
    shot.sizePt = QSizeF(shot.image.size()) / shot.pixelsPerPoint;
    shot.space = space;
    return shot;
}

} // namespace quib
