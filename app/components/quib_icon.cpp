#include "app/components/quib_icon.h"

#include "app/components/quib_painter.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace quib {

namespace {

// A moment of the idle cycle with the eyes open and the gaze ahead.
constexpr double kMomentSec = 0.2;
constexpr int kLargestSmallPx = 48;
// The part of the 220-unit drawing that the icon shows: all of Quib, hands and feet.
const QRectF kWhole(0, 6, 220, 182);

QuibStyle smallStyle()
{
    QuibStyle style;
    style.bodyStroke = 11;
    style.thinStroke = 7;
    style.lineStroke = 8;
    style.mouthStroke = 10;
    style.pupilRadius = 9;
    style.highlightRadius = 0;
    style.cheekOpacity = 0;
    return style;
}

// Quib fitted into `area` (in the painter's units), centred; `devicePx` is how many device
// pixels the area's larger side covers, which picks the strokes.
void paintIn(QPainter& p, const QRectF& area, double devicePx)
{
    const QuibPainter painter(devicePx <= kLargestSmallPx ? smallStyle() : QuibStyle{});
    const double scale = std::min(area.width() / kWhole.width(), area.height() / kWhole.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.center().x() - kWhole.center().x() * scale, area.center().y() - kWhole.center().y() * scale);
    painter.paint(p, Mood::idle, kMomentSec, painter.style().designWidth * scale);
    p.restore();
}

class QuibIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        paintIn(*painter, QRectF(rect), std::max(rect.width(), rect.height()) * ratio);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels already (QIcon multiplies by the scale).
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paintIn(p, QRectF(QPointF(), QSizeF(image.size())), std::max(image.width(), image.height()));
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    QString key() const override { return QStringLiteral("quib"); }
    QIconEngine* clone() const override { return new QuibIconEngine; }
};

} // namespace

QImage QuibIcon::render(int sizePx)
{
    QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintIn(p, QRectF(0, 0, sizePx, sizePx), sizePx);
    return image;
}

QIcon QuibIcon::icon()
{
    return QIcon(new QuibIconEngine);
}

} // namespace quib
