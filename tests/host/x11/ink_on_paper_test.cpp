/*
 * Draws coloured patches with text, enlarges them like a screenshot and checks that inkOnPaper
 * turns them into dark text on white paper. The patches are laid out in points, so each box is
 * scaled the same way as the picture before its pixels are examined. A second test feeds in noise,
 * which must come back as plain grey values, and a null image, which must stay null.
 */
#include "host/x11/ink_on_paper.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quib;

namespace {

constexpr int kScale = 2;       // a screen at two pixels per point
constexpr int kMinSidePx = 16;  // what it asks for at that size

struct Patch {
    QRect box;         // points
    QColor background;
    QColor ink;
    QString text;
};

// A small interface at one pixel per point, scaled up as the reader scales a screenshot.
QImage drawPatches(const std::vector<Patch>& patches)
{
    QImage image(420, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    for (const Patch& patch : patches) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(patch.background);
        // The half pixel inset leaves the outermost pixels partly covered, so the edge blends
        // patch and page as a real antialiased button does.
        painter.drawRoundedRect(QRectF(patch.box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(patch.ink);
        painter.drawText(patch.box, Qt::AlignCenter, patch.text);
    }
    painter.end();
    return image.scaled(image.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Lower is darker, so a result of 255 means the box is pure white. The box must lie inside the
// image, which must have one byte per pixel: nothing is clipped or converted.
int darkest(const QImage& grey, const QRect& box)
{
    int value = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            value = std::min<int>(value, grey.constScanLine(y)[x]);
    return value;
}

QRect scaled(const QRect& pt)
{
    return QRect(pt.topLeft() * kScale, pt.size() * kScale);
}

} // namespace

TEST(InkOnPaper, EveryTextComesOutDarkOnWhiteAndAreasLeaveNoOutline)
{
    // Dark on light, light on dark and weak contrast: the yellow is about 191 by qGray, only 64
    // levels below its white text.
    const std::vector<Patch> patches{
        {QRect(10, 10, 180, 40), Qt::white, QColor(0x24, 0x24, 0x24), QStringLiteral("Cancelar")},
        {QRect(220, 10, 180, 40), QColor(0x35, 0x84, 0xe4), Qt::white, QStringLiteral("Guardar")},
        {QRect(10, 80, 180, 40), QColor(0x1e, 0x1e, 0x1e), QColor(0xcc, 0xcc, 0xcc), QStringLiteral("Abrir")},
        {QRect(220, 80, 180, 40), QColor(0xfa, 0xcc, 0x15), Qt::white, QStringLiteral("Aceptar")},
        {QRect(10, 150, 390, 24), QColor(0x00, 0x7a, 0xcc), Qt::white, QStringLiteral("Lín. 6, col. 31")},
    };
    const QImage grey = inkOnPaper(drawPatches(patches), kMinSidePx);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(grey.size(), QSize(840, 440));

    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.text.toStdString());
        const QRect box = scaled(patch.box);
        // The text is there, dark.
        EXPECT_LT(darkest(grey, box.adjusted(40, 8, -40, -8)), 110);
        // The area around it and its own edge are paper: no frame for the engine to read as
        // a letter.
        EXPECT_EQ(darkest(grey, QRect(box.left() + 8, box.top() + 4, 10, 4)), 255);
        // Five pixels across the edge, two outside and three inside. Skipping 16 at each end
        // avoids the rounded corners, whose radius is 12 pixels after scaling. The limit of 225
        // tolerates a faint trace of the blended edge.
        EXPECT_GE(darkest(grey, QRect(box.left() - 2, box.top() + 16, 5, box.height() - 32)), 225);
        EXPECT_GE(darkest(grey, QRect(box.left() + 16, box.top() - 2, box.width() - 32, 5)), 225);
    }
    // Between the patches, the page.
    EXPECT_EQ(darkest(grey, QRect(0, 120, 840, 30)), 255);
}

TEST(InkOnPaper, APictureWithoutFlatAreasStaysAsItsGreyValues)
{
    QImage noise(64, 48, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    EXPECT_EQ(inkOnPaper(noise, kMinSidePx), noise.convertToFormat(QImage::Format_Grayscale8));
    EXPECT_TRUE(inkOnPaper(QImage(), kMinSidePx).isNull());
}
