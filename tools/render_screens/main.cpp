// Renders every screen in its main states to PNG files over a desktop-like backdrop, for
// looking at them outside the app; with --refresh, writes them as the reviewed reference images
// that the screens' reference test compares against (do that only for an intended change, and
// look at every picture that changed before committing it).
// Usage: render_screens OUTPUT_FOLDER | render_screens --refresh
#include "tests/app/screens/screen_gallery.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

QImage overBackdrop(const QImage& shot)
{
    const int pad = 24;
    QImage image(shot.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient desk(0, 0, image.width(), image.height());
    desk.setColorAt(0, QColor(0x5B7FA6));
    desk.setColorAt(1, QColor(0x2E4A6B));
    p.fillRect(image.rect(), desk);
    p.drawImage(QPoint(pad, pad), shot);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_screens OUTPUT_FOLDER | render_screens --refresh\n");
        return 2;
    }
    const bool refresh = QLatin1String(argv[1]) == QLatin1String("--refresh");
    QDir out(refresh ? QStringLiteral(QUIB_REFERENCE_DIR) : QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "render_screens: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    if (refresh) {
        // Screens that are no longer drawn leave no reference behind.
        for (const QString& old : out.entryList({QStringLiteral("*.png")}, QDir::Files))
            out.remove(old);
    }
    bool ok = true;
    quib::test::renderGallery([&](const QString& name, const QImage& shot) {
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (!(refresh ? shot : overBackdrop(shot)).save(path)) {
            std::fprintf(stderr, "render_screens: cannot write %s\n", qPrintable(path));
            ok = false;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    });
    return ok ? 0 : 1;
}
