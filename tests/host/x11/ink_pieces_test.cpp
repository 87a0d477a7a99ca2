/*
 * Draws synthetic pages and checks how inkPieces divides them into boxes for reading. Each case
 * lists its marks and, by index, the marks that each piece should hold. A piece must contain its
 * marks completely yet reach at most four pixels beyond them, so both a cut through text and a
 * loose box fail.
 */
#include "host/x11/ink_pieces.h"

#include <gtest/gtest.h>

using namespace quib;

namespace {

constexpr int kPixelsPerInch = 96;

// Something drawn on the page: text-like ink (lines ten pixels tall, four apart, of stems one
// pixel wide every three pixels, as glyphs are), or a solid area or a rule, filled.
struct Mark {
    QRect box;
    bool solid = false;
};

QImage draw(const std::vector<Mark>& marks)
{
    QImage page(400, 300, QImage::Format_Grayscale8);
    page.fill(255);
    for (const Mark& mark : marks) {
        for (int y = mark.box.top(); y <= mark.box.bottom(); ++y) {
            for (int x = mark.box.left(); x <= mark.box.right(); ++x) {
                // A mark 30 high gets ink in rows 0 to 9, 14 to 23 and 28 to 29. Marks must fit
                // the page, as nothing clips them.
                if (mark.solid || ((x - mark.box.left()) % 3 == 0 && (y - mark.box.top()) % 14 < 10))
                    page.scanLine(y)[x] = 30;
            }
        }
    }
    return page;
}

QRect text(int x, int y, int width, int height = 10)
{
    return QRect(x, y, width, height);
}

} // namespace

TEST(InkPieces, CutsAlongGapsBetweenTextNeverThroughIt)
{
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        // The most pieces wanted, not a promise: two words of a line come back as one piece for a
        // count of 2.
        int count;
        std::vector<std::vector<int>> pieces;   // the marks each piece holds, in order
    };
    const std::vector<Case> cases{
        {"two paragraphs", {{text(20, 20, 200, 30)}, {text(20, 80, 200, 30)}}, 2, {{0}, {1}}},
        {"one engine reads them as one piece", {{text(20, 20, 200, 30)}, {text(20, 80, 200, 30)}}, 1, {{0, 1}}},
        {"an accent above its line", {{text(20, 20, 200, 2)}, {text(20, 24, 200)}}, 4, {{0, 1}}},
        {"two columns", {{text(20, 20, 150, 100)}, {text(210, 20, 150, 100)}}, 2, {{0}, {1}}},
        {"two words of a line", {{text(20, 20, 150)}, {text(180, 20, 150)}}, 2, {{0, 1}}},
        {"the cut that shares the ink most evenly",
         {{text(20, 20, 100)}, {text(20, 40, 100)}, {text(20, 60, 300)}}, 2, {{0, 1}, {2}}},
        {"framed panes are cut like open ones",
         {{text(30, 30, 200, 30)},
          {text(30, 100, 200, 30)},
          {QRect(10, 10, 300, 1), true},
          {QRect(10, 160, 300, 1), true},
          {QRect(10, 10, 1, 151), true},
          {QRect(309, 10, 1, 151), true},
          {QRect(10, 80, 300, 2), true}},
         2, {{0}, {1}}},
        {"a solid area is something to read", {{QRect(20, 20, 100, 60), true}, {text(20, 200, 200)}}, 2, {{0}, {1}}},
        {"a rule alone is not", {{QRect(20, 20, 300, 1), true}}, 2, {}},
        {"blank paper", {}, 2, {}},
    };
    for (const Case& c : cases) {
        const std::vector<InkPiece> pieces = inkPieces(draw(c.marks), c.count, kPixelsPerInch);
        // Stops here on a mismatch, since the loop indexes both lists.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.what;
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Starts null, so the first union simply takes that mark's box. Frames and rules are
            // not listed, so a piece that reached out to them would be too large.
            QRect held;
            for (int mark : c.pieces[i]) {
                EXPECT_TRUE(pieces[i].box.contains(c.marks[mark].box)) << c.what << ", piece " << i;
                held |= c.marks[mark].box;
            }
            // Trimmed to its ink, with a few pixels of paper around it.
            EXPECT_TRUE(held.adjusted(-4, -4, 4, 4).contains(pieces[i].box)) << c.what << ", piece " << i;
            EXPECT_GT(pieces[i].inkPixels, 0) << c.what;
        }
    }
}
