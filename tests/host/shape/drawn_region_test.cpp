#include "host/drawn_region.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quib;

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// One character per pixel: '#' opaque, '+' just drawn (alpha 128), '-' faint (alpha 127), ' ' clear.
QImage picture(const std::vector<std::string>& rows, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const char c = rows[y][x];
            const int alpha = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
            image.setPixelColor(x, y, QColor(200, 100, 40, alpha));
        }
    return image.convertToFormat(format);
}

std::vector<QRect> regionOf(const QImage& image)
{
    DrawnRegion region;
    region.update(image, image.rect());
    return region.rects();
}

} // namespace

TEST(DrawnRegion, KeepsTheHalfOpaquePixelsAsBandsOfEqualRows)
{
    const QImage image = picture({
        "          ",
        "  ###  ## ",
        "  #+#  ## ",
        "  ###  -- ",
        "    ----  ",
    });
    EXPECT_EQ(regionOf(image), (std::vector<QRect>{QRect(2, 1, 3, 2), QRect(7, 1, 2, 2), QRect(2, 3, 3, 1)}));
}

TEST(DrawnRegion, ReadsOtherPixelFormatsAlike)
{
    const std::vector<std::string> rows{" ## ", "+  -"};
    const auto expected = regionOf(picture(rows));
    ASSERT_FALSE(expected.empty());
    for (QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA8888})
        EXPECT_EQ(regionOf(picture(rows, format)), expected) << format;
    // Without an alpha channel every pixel shows.
    EXPECT_EQ(regionOf(picture(rows, QImage::Format_RGB32)), (std::vector<QRect>{QRect(0, 0, 4, 2)}));
}

TEST(DrawnRegion, ARepaintThatLeavesTheRegionAloneChangesNothing)
{
    QImage image = picture({"        ", "  ####  ", "  ####  ", "        "});
    DrawnRegion region;
    EXPECT_TRUE(region.update(image, image.rect()));
    const auto before = region.rects();

    // New colours inside the same outline: an animation frame that moves nothing.
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(2, 1, 4, 2), QColor(10, 200, 90));
    }
    EXPECT_FALSE(region.update(image, QRect(2, 1, 4, 2)));
    EXPECT_EQ(region.rects(), before);

    // The outline grows by a row: seen, and only the repainted rows were needed to see it.
    {
        QPainter p(&image);
        p.fillRect(QRect(2, 3, 4, 1), Qt::black);
    }
    EXPECT_TRUE(region.update(image, QRect(0, 3, 8, 1)));
    EXPECT_EQ(region.rects(), (std::vector<QRect>{QRect(2, 1, 4, 3)}));

    // The same runs, a row lower: the same runs in all, but not in the same rows.
    {
        QImage moved = picture({"        ", "        ", "  ####  ", "  ####  "});
        DrawnRegion lower;
        lower.update(picture({"        ", "  ####  ", "  ####  ", "        "}), QRect(0, 0, 8, 4));
        EXPECT_TRUE(lower.update(moved, QRect(0, 1, 8, 3)));
        EXPECT_EQ(lower.rects(), (std::vector<QRect>{QRect(2, 2, 4, 2)}));
    }

    // Cleared again.
    image.fill(Qt::transparent);
    EXPECT_TRUE(region.update(image, image.rect()));
    EXPECT_TRUE(region.isEmpty());
    EXPECT_FALSE(region.update(image, image.rect()));
}

TEST(DrawnRegion, PartsReadAgainAgreeWithTheWholePictureReadAfresh)
{
    // Shapes painted and cleared anywhere, each read back through its own rectangle only: runs
    // cut at a part's edges must join again, and the four-pixel steps must not skip an edge.
    QImage image(43, 17, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    DrawnRegion region;
    region.update(image, image.rect());
    QRandomGenerator random(7);
    for (int step = 0; step < 400; ++step) {
        const QRect part(random.bounded(43), random.bounded(17), 1 + random.bounded(20), 1 + random.bounded(8));
        {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(part, random.bounded(3) == 0 ? QColor(Qt::transparent)
                                                    : QColor(255, 120, 0, 90 + random.bounded(166)));
        }
        region.update(image, part);
        ASSERT_EQ(region.rects(), regionOf(image)) << "step " << step;
    }
}

TEST(DrawnRegion, ANewSizeIsReadWhole)
{
    DrawnRegion region;
    const QImage small = picture({"##", "##"});
    region.update(small, small.rect());

    // Only one row said to be repainted, but every row of the new size is read.
    const QImage large = picture({"    ", " ## ", " ## ", "    "});
    EXPECT_TRUE(region.update(large, QRect(0, 0, 4, 1)));
    EXPECT_EQ(region.rects(), (std::vector<QRect>{QRect(1, 1, 2, 2)}));

    // A new size with nothing drawn still forgets the old region.
    QImage empty(3, 3, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_TRUE(region.update(empty, QRect()));
    EXPECT_TRUE(region.isEmpty());
}

TEST(DrawnRegion, ClearedIsABlankPictureOfThatSizeThatLaterRepaintsReadInto)
{
    const QImage image = picture({
        "    ",
        " ## ",
        " #  ",
    });
    DrawnRegion region;
    ASSERT_TRUE(region.update(image, image.rect()));
    EXPECT_TRUE(region.clear(QSize(4, 3)));
    EXPECT_TRUE(region.isEmpty());
    EXPECT_FALSE(region.clear(QSize(4, 3)));
    // A repaint of one part of the same size reads only that part: the rest stays blank.
    EXPECT_TRUE(region.update(image, QRect(0, 1, 4, 1)));
    EXPECT_EQ(region.rects(), (std::vector<QRect>{QRect(1, 1, 2, 1)}));
    EXPECT_EQ(region.size(), QSize(4, 3));
}
