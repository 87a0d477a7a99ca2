/*
 * Renders speech bubbles off screen and checks their geometry by reading pixels at positions
 * worked out from boxRect(). The expected numbers are written out here: a tail 22 px wide, 46 px
 * from the box's right edge unless centred, and text inset by 18 px at the sides and 14 px above
 * and below. Other tests check line heights, wrapping and what happens to the content widget when
 * it is replaced.
 */
#include "app/components/bubble.h"
#include "app/components/bubble_text.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace quib {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
const QString kShort = QStringLiteral("Hola");
const QString kLong = QStringLiteral(
    "¡Hola! Soy Quib 👋 Voy a ser tu ayudante de escritorio. Te escucho cuando me hablas y "
    "puedo abrir apps, buscar cosas y leer lo que hay en tu pantalla.");

// The bubble laid out at `width` (its natural width when 0) and rendered.
QImage render(Bubble& bubble, int width = 0)
{
    // The height depends on the wrapped text, so the width must be settled first. Callers use
    // image pixels as widget coordinates, which holds at a device pixel ratio of 1.
    const int w = width > 0 ? width : bubble.sizeHint().width();
    bubble.setFixedSize(w, bubble.heightForWidth(w));
    return bubble.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Bubble, TailSitsCentredOrFortySixPixelsFromTheRightEdge)
{
    struct Row {
        QString text;
        bool centered;
        int width;
    };
    const Row rows[] = {
        {kShort, false, 0}, {kShort, true, 0},   {kLong, false, 0},
        {kLong, false, 320}, {kLong, true, 320}, {QStringLiteral("Vale"), false, 400},
    };
    for (const Row& row : rows) {
        Bubble bubble(row.text);
        bubble.setCentered(row.centered);
        const QImage image = render(bubble, row.width);
        const QRect box = bubble.boxRect();
        // Computed from x and width because QRect::right() is one less than this edge.
        const double boxRight = box.x() + box.width();
        const double boxBottom = box.y() + box.height();
        // The tail's middle is its inset plus half its width from the right: a box from x = 10
        // that is 300 wide has boxRight 310 and tailMid 253.
        const double tailMid = row.centered ? box.x() + box.width() / 2.0 : boxRight - 46 - 11;
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 centered=%2 width=%3")
                                    .arg(row.text.left(8)).arg(row.centered).arg(image.width())));

        // Three pixels below the box the tail is about 15 px wide: white inside, clear outside.
        const int y = int(boxBottom) + 3;
        for (double dx : {-5.0, 0.0, 5.0})
            EXPECT_EQ(image.pixel(int(tailMid + dx), y), kWhite) << dx;
        EXPECT_LT(qAlpha(image.pixel(int(tailMid - 10), y)), 128);
        EXPECT_LT(qAlpha(image.pixel(int(tailMid + 10), y)), 128);
        // Its point, 12 px below the box.
        EXPECT_GT(qAlpha(image.pixel(int(tailMid), int(boxBottom) + 9)), 250);
        EXPECT_LT(qAlpha(image.pixel(int(tailMid), int(boxBottom) + 13)), 128);

        // The joint: the box's border runs along its lower edge except where the tail meets it.
        const int edgeRow = int(boxBottom) - 1;
        EXPECT_EQ(image.pixel(int(tailMid), edgeRow), kWhite);
        EXPECT_EQ(image.pixel(int(tailMid - 8), edgeRow), kWhite);
        // Thirty pixels in is always left of the tail: even the narrowest box, 114 px, has 46 px
        // before it, centred or not. Red above blue tells the orange border from a grey one.
        EXPECT_NE(image.pixel(box.x() + 30, edgeRow), kWhite);
        EXPECT_GT(qRed(image.pixel(box.x() + 30, edgeRow)), qBlue(image.pixel(box.x() + 30, edgeRow)));
    }
}

TEST(Bubble, BoxIsNeverNarrowerThanTheTailAndItsInsets)
{
    Bubble bubble(QStringLiteral("Sí"));
    render(bubble);
    EXPECT_GE(bubble.boxRect().width(), 46 + 22 + 46);
}

TEST(Bubble, TextWrapsInsideTheBoxAtTheLineHeight)
{
    // One line is 20.925 px, so one line rounds up to 21 and three lines, 62.775, to 63. The sum
    // is rounded, not each line.
    const double linePx = 15.5 * 1.35;

    Bubble bubble(kLong);
    auto* text = qobject_cast<BubbleText*>(bubble.content());
    ASSERT_NE(text, nullptr);
    // At 5000 px nothing needs to wrap, so only explicit newlines add lines.
    EXPECT_EQ(text->heightForWidth(5000), std::ceil(linePx));
    text->setText(QStringLiteral("uno\ndos\ntres"));
    EXPECT_EQ(text->heightForWidth(5000), std::ceil(3 * linePx));
    text->setText(kLong);

    const QImage image = render(bubble, 260);
    const int lines = qRound(text->height() / linePx);
    EXPECT_GE(lines, 4);
    EXPECT_LE(text->width(), 260 - 2 * 18);

    // Every glyph pixel (the dark brown text) lies within the box's inner space.
    const QRect inner = bubble.boxRect().adjusted(18 - 1, 14 - 1, -18 + 1, -14 + 1);
    int glyphPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 255 && qRed(c) < 120 && qGreen(c) < 100) {
                ++glyphPixels;
                EXPECT_TRUE(inner.contains(x, y)) << x << "," << y;
            }
        }
    }
    // Without this count the loop above would pass on a bubble that drew no text at all.
    EXPECT_GT(glyphPixels, 200);
}

TEST(Bubble, ContentIsReplacedAndTextReusesItsLabel)
{
    Bubble bubble(kShort);
    QPointer<QWidget> first = bubble.content();
    bubble.setText(kLong);
    EXPECT_EQ(bubble.content(), first.data());
    EXPECT_EQ(qobject_cast<BubbleText*>(first.data())->text(), kLong);

    bubble.setContent(new QWidget);
    // A QPointer turns null when its widget is destroyed. No event loop runs in between, so the
    // replaced content has to be deleted at once, not merely detached or scheduled for deletion.
    EXPECT_TRUE(first.isNull());
    bubble.setContent(nullptr);
    EXPECT_EQ(bubble.content(), nullptr);
}

} // namespace
} // namespace quib
