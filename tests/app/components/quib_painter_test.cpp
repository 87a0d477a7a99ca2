/*
 * Checks the painted character by sampling single pixels of frames rendered for a given mood, time
 * and size. Frame repeats the drawing's motion formulas in design units, so a test can work out
 * where an eye or the mouth is at time t; render() paints the frame on grey, at() reads a pixel
 * and near() or dark() judges its colour. Later tests compare whole images, to show that a frame
 * does not depend on what its painter drew before and that the painter's two ways of drawing
 * agree. A change to the drawing's motion or layout needs the same change in Frame.
 */
#include "app/components/quib_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace quib {
namespace {

constexpr QRgb kBackground = 0xFF808080;
constexpr QRgb kOrange = 0xFFFF6B00;
constexpr QRgb kDarkOrange = 0xFFC84600;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr double kPi = std::numbers::pi;

// Where things are in a frame, from the drawing's definition (design units).
struct Frame {
    Mood mood;
    double t;
    double bob() const { return mood == Mood::sleeping ? std::sin(t * 1.1) * 3 : std::sin(t * 2.1) * 2; }
    // y grows downwards, so a positive bob lifts the top. Idle at t = 1 has a bob of about 1.73,
    // which puts the top at 20.96, the eyes at 66.96 and the mouth at 108.96.
    double top() const { return 22 - 0.6 * bob(); }
    double mouth() const { return top() + 88; }
    double eyeY() const { return top() + 46; }
    // Only the shocked mood shakes, and the shake moves the whole figure, so it must be added to
    // every point sampled in that mood.
    QPointF shake() const
    {
        return mood == Mood::shocked ? QPointF(std::sin(60 * t) * 2.5, std::cos(47 * t) * 1.5)
                                     : QPointF();
    }
    // Where the pupils sit relative to the eye's centre. Thinking looks up and to the right,
    // loading circles with a radius of 5, and shocked stares straight ahead.
    QPointF gaze() const
    {
        if (mood == Mood::thinking)
            return {5, -5};
        if (mood == Mood::loading)
            return {std::cos(6 * t) * 5, std::sin(6 * t) * 5};
        if (mood == Mood::shocked)
            return {};
        return {std::sin(0.7 * t) * 4, std::cos(0.5 * t) * 2};
    }
};

// At size 220 one design unit is one pixel.
QImage render(Mood mood, double t, double size = 220)
{
    // The height is 0.86 of the size, rounded: 220 gives 189 rows, 150 gives 129 and 110 gives 95.
    QImage image(qRound(size), qRound(size * 0.86), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter p(&image);
    QuibPainter().paint(p, mood, t, size);
    return image;
}

// Takes a point in design units and reads the pixel that contains it; scale is pixels per unit.
// The point must lie inside the image.
QRgb at(const QImage& image, QPointF point, double scale = 1)
{
    return image.pixel(static_cast<int>(std::floor(point.x() * scale)),
                       static_cast<int>(std::floor(point.y() * scale)));
}

// Compares channel by channel and ignores alpha. The tolerance absorbs antialiasing and blending.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool dark(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}

QString hex(QRgb c)
{
    return QString::number(c, 16);
}

// Checks both eyes: an open one shows a dark pupil, a closed one shows no pupil there and an
// orange lid instead. The lid follows the shake but not the gaze.
void expectEyes(Mood mood, double t, bool open)
{
    const Frame f{mood, t};
    const QImage image = render(mood, t);
    for (double x : {76.0, 144.0}) {
        // Off the centre, away from the highlight at the upper left.
        const QPointF pupil = QPointF(x + 1.5, f.eyeY() + 1.5) + f.gaze() + f.shake();
        SCOPED_TRACE(testing::Message() << "mood " << int(mood) << " t=" << t << " eye x=" << x);
        EXPECT_EQ(dark(at(image, pupil)), open) << hex(at(image, pupil)).toStdString();
        if (!open) {
            // The middle of the lid's curve: half the control point's sag.
            const double sag = mood == Mood::sleeping ? 8 : 4;
            const QPointF lid = QPointF(x, f.eyeY() + sag / 2) + f.shake();
            EXPECT_TRUE(near(at(image, lid), kOrange)) << hex(at(image, lid)).toStdString();
        }
    }
}

TEST(QuibPainter, BlinksAtTheEndOfEachCycleExceptAsleepOrShocked)
{
    struct Row {
        Mood mood;
        bool closedAt3_5;
        bool openAt3_4;
    };
    const Row rows[] = {
        {Mood::idle, true, true},      {Mood::talking, true, true},
        {Mood::thinking, true, true},  {Mood::sleeping, true, false},
        {Mood::listening, true, true}, {Mood::loading, true, true},
        {Mood::shocked, false, true},  {Mood::walking, true, true},
    };
    // The first flag means closed and the second means open, so only the first is negated before
    // it is passed on as "open".
    for (const Row& row : rows) {
        expectEyes(row.mood, 3.5, !row.closedAt3_5);
        expectEyes(row.mood, 3.4, row.openAt3_4);
    }
}

TEST(QuibPainter, ShockedEyesStayWideOpenAndSleepingEyesStayShut)
{
    for (double t : {0.0, 3.46, 3.5, 3.59, 7.1, 10.76, 59.99}) {
        expectEyes(Mood::shocked, t, true);
        expectEyes(Mood::sleeping, t, false);
    }
    // A shocked eye is wider: 17 units from its centre is still the eye white.
    const Frame f{Mood::shocked, 1.0};
    const QImage image = render(Mood::shocked, 1.0);
    EXPECT_TRUE(near(at(image, QPointF(76 - 17, f.eyeY()) + f.shake()), kWhite));
    const QImage calm = render(Mood::idle, 1.0);
    // The body's cream is itself nearly white here: about 46/122 down its gradient blue is still
    // near 246, which the default tolerance of 12 would accept. Hence the 4.
    EXPECT_FALSE(near(at(calm, QPointF(76 - 17, Frame{Mood::idle, 1.0}.eyeY())), kWhite, 4));
}

TEST(QuibPainter, ThinkingDotsLightUpOneByOneAndReset)
{
    const QPointF dots[] = {{170, 10}, {184, 6}, {198, 2}};
    for (int step = 0; step < 9; ++step) {
        // Samples the middle of each step, well away from the moment a dot switches. Step 5 gives
        // t = 2.5, where 2.2 t is 5.5, and 5 % 4 leaves one dot lit.
        const double t = (step + 0.5) / 2.2;
        const int lit = step % 4;
        const QImage image = render(Mood::thinking, t);
        for (int i = 0; i < 3; ++i) {
            // 4.5 units from the centre: inside a lit dot (5.5), outside a dim one (3.5).
            const QRgb edge = at(image, dots[i] + QPointF(4.5, 0));
            EXPECT_EQ(near(edge, kOrange), i < lit)
                << "step " << step << " dot " << i << " " << hex(edge).toStdString();
            // A dim dot is a faint orange; a lit one is solid.
            const QRgb centre = at(image, dots[i]);
            EXPECT_EQ(near(centre, kOrange), i < lit) << "step " << step << " dot " << i;
            // The grey background has equal red and blue, so this fails if a dim dot is not drawn
            // at all.
            EXPECT_GT(qRed(centre), qBlue(centre) + 30);
        }
    }
}

// One distinguishing mark per mood and motion.
TEST(QuibPainter, EachMoodShowsItsMouthAndExtras)
{
    struct Row {
        const char* what;
        Mood mood;
        double t;
        std::function<QPointF(const Frame&)> point;
        std::function<bool(QRgb)> expect;
    };
    // The colour is captured by value because the returned predicate outlives this call. isNot
    // uses the wider tolerance of 30, so a colour that is merely a poor match for orange does not
    // pass as different.
    const auto is = [](QRgb colour) { return [colour](QRgb c) { return near(c, colour); }; };
    const auto isNot = [](QRgb colour) { return [colour](QRgb c) { return !near(c, colour, 30); }; };
    // Ordinary source-over mixing per channel. Orange at 0.55 over the grey background gives red
    // 198, green 116 and blue 58, the colour expected of the listening ring.
    const auto blend = [](QRgb over, double alpha, QRgb under) {
        const auto mix = [&](int a, int b) { return qRound(a * alpha + b * (1 - alpha)); };
        return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                    mix(qBlue(over), qBlue(under)));
    };
    const QPointF spinner(110, 8);
    // The body's gradient 84 units below its top (t = 1), under the cheeks.
    const double cheekDepth = 84 / (120 + Frame{Mood::idle, 1.0}.bob());
    // The depth is about 0.69, which makes the body here roughly (255, 245, 238). A cheek of 0.16
    // orange over it gives about (255, 223, 200), far enough away for a tolerance of 6 to tell
    // them apart.
    const QRgb cheekBody = blend(0xFFFFF1E6, cheekDepth, 0xFFFFFFFF);
    // With y pointing down, a growing angle runs clockwise on screen.
    const auto onSpinner = [&](double angle) {
        return [=](const Frame&) { return spinner + 13 * QPointF(std::cos(angle), std::sin(angle)); };
    };
    // At this time 6 t is 0.3 pi, so the arc covers 0.3 pi to 1.7 pi. Adding 0.7 pi samples its
    // middle, at pi on the left; subtracting 0.3 pi gives 0, the middle of the gap on the right.
    const double spinT = 0.05 * kPi; // the arc starts at 0.3 pi and sweeps 1.4 pi clockwise

    // Several rows come in pairs that sample the same place with the mood or the time changed,
    // such as the foot at (76, 168.5) walking and idle. The second row shows that the mark comes
    // from that mood or moment and is not part of the body.
    const Row rows[] = {
        {"open O", Mood::shocked, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 11) + f.shake(); }, is(0xFFB84200)},
        {"O rim", Mood::shocked, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() - 3) + f.shake(); }, is(kOrange)},
        {"sweat drop", Mood::shocked, 1.0,
         [](const Frame& f) { return QPointF(172, 34) + f.shake(); }, is(0xFF5BB8FF)},
        {"shock line", Mood::shocked, 1.0,
         [](const Frame& f) { return QPointF(8, 52) + f.shake(); }, is(kOrange)},
        {"mouth wide open", Mood::talking, kPi / 28,
         [](const Frame& f) { return QPointF(110, f.mouth() + 3 + 4.5); }, is(kOrange)},
        {"mouth nearly shut", Mood::talking, 0.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 3 + 4.5); }, isNot(kOrange)},
        {"straight mouth", Mood::thinking, 1.0,
         [](const Frame& f) { return QPointF(104, f.mouth() + 2); }, is(kOrange)},
        {"no smile when thinking", Mood::thinking, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 7.5); }, isNot(kOrange)},
        {"hollow sleeping mouth", Mood::sleeping, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 2); }, isNot(kOrange)},
        {"sleeping mouth outline", Mood::sleeping, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 2 - (6 + 2 * std::sin(1.1)) / 2); },
         is(kOrange)},
        {"loading dot", Mood::loading, 1.0,
         [](const Frame& f) { return QPointF(113, f.mouth() + 3); }, is(kOrange)},
        {"spinner arc", Mood::loading, spinT, onSpinner(6 * spinT + 0.7 * kPi), is(kOrange)},
        {"spinner gap", Mood::loading, spinT, onSpinner(6 * spinT - 0.3 * kPi), isNot(kOrange)},
        {"smile", Mood::idle, 1.0, [](const Frame& f) { return QPointF(110, f.mouth() + 7.5); },
         is(kOrange)},
        {"smile when walking", Mood::walking, 1.0,
         [](const Frame& f) { return QPointF(110, f.mouth() + 7.5); }, is(kOrange)},
        {"cheek", Mood::idle, 1.0, [](const Frame& f) { return QPointF(58, f.mouth() - 4); },
         [&](QRgb c) { return near(c, blend(kOrange, 0.16, cheekBody), 6); }},
        {"no cheek when walking", Mood::walking, 1.0,
         [](const Frame& f) { return QPointF(58, f.mouth() - 4); },
         [&](QRgb c) { return near(c, cheekBody, 6); }},
        {"inner listening ring", Mood::listening, 0.0,
         [](const Frame& f) { return QPointF(110, f.top() - 4); },
         [&](QRgb c) { return near(c, blend(kOrange, 0.55, kBackground), 10); }},
        {"no ring when idle", Mood::idle, 0.0,
         [](const Frame& f) { return QPointF(110, f.top() - 4); }, is(kBackground)},
        {"left foot stepping down", Mood::walking, kPi / 18,
         [](const Frame&) { return QPointF(76, 168.5); }, is(kDarkOrange)},
        {"left foot at rest", Mood::idle, kPi / 18,
         [](const Frame&) { return QPointF(76, 168.5); }, isNot(kDarkOrange)},
        {"left hand waving up", Mood::talking, kPi / 16,
         [](const Frame& f) { return QPointF(22, f.bob() + 96 - 26); }, is(kWhite)},
        {"left hand low", Mood::idle, kPi / 16,
         [](const Frame& f) { return QPointF(18 + 0.8 * std::sin(kPi / 8), f.bob() + 96 + 10); },
         is(kWhite)},
    };
    // Each row renders its own frame, and its point is computed from the same mood and time, so
    // the sample follows the bob and the shake.
    for (const Row& row : rows) {
        const Frame f{row.mood, row.t};
        const QImage image = render(row.mood, row.t);
        const QRgb c = at(image, row.point(f));
        EXPECT_TRUE(row.expect(c)) << row.what << ": " << hex(c).toStdString();
    }
}

TEST(QuibPainter, ScalesTheDesignSpaceToTheSize)
{
    // At size 110 a unit is half a pixel: the left pupil moves with it, the frame is 110 x 95.
    const Frame f{Mood::idle, 1.0};
    const QImage image = render(Mood::idle, 1.0, 110);
    // The pupil is near (78.6, 68.7) in units, which is pixel (39, 34) at half scale.
    EXPECT_TRUE(dark(at(image, QPointF(76, f.eyeY()) + f.gaze(), 0.5)));
    EXPECT_TRUE(near(at(image, QPointF(110, f.top() + 100), 0.5), 0xFFFFF1E6, 20));
    EXPECT_TRUE(near(image.pixel(109, 10), kBackground)); // the body begins at 22 units
}

TEST(QuibPainter, AFrameDependsOnlyOnItsArguments)
{
    // A painter that has drawn other moods and times draws the same frame as a fresh one.
    QuibPainter used;
    QImage scratch(150, 129, QImage::Format_ARGB32_Premultiplied);
    // The scratch image is never filled, since nothing reads it; these calls only leave the
    // painter with state from other moods.
    QPainter scratchPainter(&scratch);
    for (Mood mood : {Mood::shocked, Mood::thinking, Mood::listening, Mood::loading, Mood::sleeping})
        used.paint(scratchPainter, mood, 41.7, 150);

    QImage again(150, 129, QImage::Format_ARGB32_Premultiplied);
    again.fill(kBackground);
    QPainter p(&again);
    // Size 150 matches the earlier calls, so whatever the painter kept for that size is available
    // for reuse here.
    used.paint(p, Mood::sleeping, 17.25, 150);
    p.end();
    EXPECT_EQ(again, render(Mood::sleeping, 17.25, 150));
    // A nearby time must give a different image; otherwise the equality above could hold for a
    // picture that never changes.
    EXPECT_NE(again, render(Mood::sleeping, 17.5, 150));
}

// Frames copied from cached images and frames drawn as shapes (while the scale is changing) show
// the same picture, up to quarter-pixel placement.
TEST(QuibPainter, CachedAndDrawnFramesAgree)
{
    const Mood moods[] = {Mood::idle,      Mood::talking, Mood::thinking, Mood::sleeping,
                          Mood::listening, Mood::loading, Mood::shocked,  Mood::walking};
    for (Mood mood : moods) {
        for (double t : {0.3, 2.75, 3.5, 31.1}) {
            // render() uses a fresh painter whose size has not changed, so this frame takes the
            // cached way.
            const QImage cached = render(mood, t, 150);
            QuibPainter zooming;
            QImage drawn(150, 129, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(kBackground);
            QPainter p(&drawn);
            // Painting at 149 first makes the next call at 150 a change of scale, which selects
            // drawing as shapes. The refill then erases the 149 frame, which would otherwise show
            // around the edges of the second.
            zooming.paint(p, mood, t, 149);
            drawn.fill(kBackground);
            zooming.paint(p, mood, t, 150);
            p.end();

            int worst = 0;
            double total = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = cached.pixel(x, y);
                    const QRgb b = drawn.pixel(x, y);
                    // The largest channel difference counts for the pixel, so opposite errors in
                    // two channels cannot cancel out.
                    const int diff = std::max({std::abs(qRed(a) - qRed(b)),
                                               std::abs(qGreen(a) - qGreen(b)),
                                               std::abs(qBlue(a) - qBlue(b))});
                    worst = std::max(worst, diff);
                    total += diff;
                }
            }
            const double mean = total / (drawn.width() * drawn.height());
            SCOPED_TRACE(testing::Message() << "mood " << int(mood) << " t=" << t);
            // A single edge pixel may differ a good deal when a shape shifts by a fraction of a
            // pixel, but the average must stay small: over 150 x 129 pixels, 1.6 allows a total of
            // 30,960.
            EXPECT_LE(worst, 72);
            EXPECT_LE(mean, 1.6);
            EXPECT_GT(total, 0); // the two ways really differ in rounding
        }
    }
}

} // namespace
} // namespace quib
