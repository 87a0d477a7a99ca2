#include "host/x11/screen_reader.h"

#include "host/x11/x11_screen_source.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {

// Screenshots are read, and handed over as pictures, at twice the display's size in points.
constexpr double kShotPixelsPerPoint = 2.0;
constexpr int kPointsPerInch = 96;

QImage atShotScale(const Screenshot& shot)
{
    if (std::abs(shot.pixelsPerPoint - kShotPixelsPerPoint) < 1e-6)
        return shot.image;
    const QSize size(qRound(shot.sizePt.width() * kShotPixelsPerPoint),
                     qRound(shot.sizePt.height() * kShotPixelsPerPoint));
    return shot.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

DesktopSpace spaceOf(const Screenshot& shot)
{
    if (!shot.space.isEmpty())
        return shot.space;
    return DesktopSpace({{shot.image.rect(), shot.pixelsPerPoint, true}});
}

// The lines of a screenshot, or of the part of it inside `areaPx` (desktop pixels), in
// points of the whole desktop, top first; blocking. Nothing outside the area is recognised.
OcrOutcome recognize(const Screenshot& shot, const std::optional<QRect>& areaPx, TextRecognizer& recognizer)
{
    const DesktopSpace space = spaceOf(shot);
    const QRect region = areaPx ? space.onMonitors(*areaPx).intersected(shot.image.rect()) : shot.image.rect();
    ScreenText result;
    if (region.isEmpty())
        return result;
    const double pixelsPerPoint = space.monitorAtPixel(QRectF(region).center()).pixelsPerPoint;
    const QImage image = region == shot.image.rect() ? shot.image : shot.image.copy(region);

    // The picture is turned into ink on paper and cut into pieces at its own size, and only
    // the pieces are brought to the reading scale, by the engines in parallel.
    const double readScale = kShotPixelsPerPoint / pixelsPerPoint;
    QString error;
    auto lines = recognizer.recognize(image, qRound(kPointsPerInch * pixelsPerPoint), readScale, &error);
    if (!lines)
        return CaptureError{QStringLiteral("CAPTURE_FAILED"), error};

    const QPointF origin = space.toPoints(QPointF(region.topLeft()));
    result.x = origin.x();
    result.y = origin.y();
    result.width = region.width() / pixelsPerPoint;
    result.height = region.height() / pixelsPerPoint;
    result.lines.reserve(lines->size());
    const double perPixel = 1.0 / kShotPixelsPerPoint;
    for (const TextLine& line : *lines) {
        result.lines.push_back({line.text, origin.x() + line.box.x() * perPixel, origin.y() + line.box.y() * perPixel,
                                line.box.width() * perPixel, line.box.height() * perPixel});
    }
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [](const ScreenTextLine& a, const ScreenTextLine& b) { return a.y < b.y; });
    return result;
}

} // namespace

int ScreenReader::defaultEngineCount()
{
    // Two engines sharing the pieces halve the wait; more cost memory for little gain on a desktop
    // that is busy with other things too.
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

ScreenReader::ScreenReader(std::unique_ptr<ScreenSource> source, int engineCount, QObject* parent)
    : QObject(parent)
    , source_(std::move(source))
    , recognizer_(std::make_unique<TextRecognizer>(engineCount))
{
    // One screen at a time: the engines are shared by every request.
    worker_.setMaxThreadCount(1);
}

ScreenReader::~ScreenReader()
{
    worker_.waitForDone();
}

template <typename Outcome>
void ScreenReader::whenGrabbed(std::function<void(Outcome)> done,
                               std::function<Outcome(const Screenshot&)> work)
{
    if (!source_->canCapture()) {
        done(CaptureError{QStringLiteral("NO_PERMISSION"),
                          QStringLiteral("Falta el permiso de Grabación de pantalla")});
        return;
    }
    source_->grab([this, done = std::move(done), work = std::move(work)](GrabOutcome grabbed) {
        if (auto* error = std::get_if<CaptureError>(&grabbed)) {
            done(*error);
            return;
        }
        worker_.start([this, done, work, shot = std::get<Screenshot>(std::move(grabbed))]() mutable {
            Outcome outcome = work(shot);
            // The caller's callback is only ever touched, and let go of, on the main thread.
            QMetaObject::invokeMethod(
                this, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); },
                Qt::QueuedConnection);
        });
    });
}

void ScreenReader::readText(std::function<void(OcrOutcome)> done)
{
    readText(std::nullopt, std::move(done));
}

void ScreenReader::readText(std::optional<QRect> areaPx, std::function<void(OcrOutcome)> done)
{
    whenGrabbed<OcrOutcome>(std::move(done),
                            [this, areaPx](const Screenshot& shot) { return recognize(shot, areaPx, *recognizer_); });
}

void ScreenReader::capturePng(std::function<void(PngOutcome)> done)
{
    whenGrabbed<PngOutcome>(std::move(done), [](const Screenshot& shot) -> PngOutcome {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(atShotScale(shot)) || png.isEmpty())
            return std::optional<QByteArray>();
        return std::optional<QByteArray>(std::move(png));
    });
}

std::unique_ptr<ScreenReader> makeX11ScreenReader()
{
    return std::make_unique<ScreenReader>(
        std::make_unique<X11ScreenSource>(std::make_unique<VisibleTopLevelWidgets>()));
}

} // namespace quib
