// Renders Quib's face with the character painter into the icon files of the program:
// OUTPUT/<N>x<N>/apps/velmora-quib.png for each size of the hicolor theme we ship.
// Usage: render_icon OUTPUT_FOLDER
#include "app/components/quib_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// A moment of the idle cycle with the eyes open and the gaze ahead.
constexpr double kMomentSec = 0.2;
// Up to this size (tray and menu icons) the icon shows the face alone, drawn with bolder
// strokes; above it, the whole character with its hands and feet.
constexpr int kLargestSmallPx = 48;
// The parts of the 220-unit drawing that the icon shows.
const QRectF kFace(20, 14, 180, 128);
const QRectF kWhole(0, 6, 220, 182);

quib::QuibStyle smallStyle()
{
    quib::QuibStyle style;
    style.bodyStroke = 11;
    style.thinStroke = 7;
    style.lineStroke = 8;
    style.mouthStroke = 10;
    style.pupilRadius = 9;
    style.highlightRadius = 0;
    style.cheekOpacity = 0;
    return style;
}

QImage render(int sizePx)
{
    const bool small = sizePx <= kLargestSmallPx;
    const QRectF shown = small ? kFace : kWhole;
    QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const quib::QuibPainter painter(small ? smallStyle() : quib::QuibStyle{});
    const double scale = sizePx / std::max(shown.width(), shown.height());  // pixels per design unit
    const double drawingPx = painter.style().designWidth * scale;
    p.translate((sizePx - shown.width() * scale) / 2 - shown.left() * scale,
                (sizePx - shown.height() * scale) / 2 - shown.top() * scale);
    painter.paint(p, quib::Mood::idle, kMomentSec, drawingPx);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : kSizes) {
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = folder + QStringLiteral("/velmora-quib.png");
        if (!QDir().mkpath(folder) || !render(size).save(file)) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
