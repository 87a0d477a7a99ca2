#include "app/components/quib_painter.h"
#include "app/components/quib_pill.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace quib {
namespace {

// Qt's animation clock on virtual time: frames happen only when the test advances it.
class VirtualFrames : public QAnimationDriver {
public:
    VirtualFrames() { install(); }
    ~VirtualFrames() override { uninstall(); }
    // Like the real driver: milliseconds since it (re)started.
    qint64 elapsed() const override { return nowMs_ - startMs_; }

    // Lets animations that were just started or resumed join the clock. Qt counts the real
    // milliseconds between an animation's start and its clock's start into the first frame, so
    // tests measure time from the moment after settling.
    void settle()
    {
        QCoreApplication::processEvents();
        advance();
        QCoreApplication::processEvents();
    }
    void advanceTo(qint64 ms)
    {
        nowMs_ = ms;
        advance();
        QCoreApplication::processEvents();
    }

protected:
    void start() override
    {
        startMs_ = nowMs_;
        QAnimationDriver::start();
    }

private:
    qint64 nowMs_ = 0;
    qint64 startMs_ = 0;
};

// Records what each watched widget repaints.
class PaintLog : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted[watched] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    std::map<QObject*, QRegion> painted;
};

TEST(QuibPill, OccupiesSizeByNearlyNineTenthsOfIt)
{
    struct Row {
        double size;
        int headroom;
        int sideRoom;
        QSize expected;
    };
    const Row rows[] = {
        {150, 0, 0, {150, 129}}, {70, 0, 0, {70, 60}}, {220, 0, 0, {220, 189}}, {150, 12, 0, {150, 141}},
        {220, QuibPill::fullHeadroom(220), 0, {220, 197}},
        {290, 0, QuibPill::fullSideRoom(290), {290 + 2 * 11, 249}},
    };
    for (const Row& row : rows) {
        QuibPill pill(Mood::idle, row.size);
        pill.setHeadroom(row.headroom);
        pill.setSideRoom(row.sideRoom);
        EXPECT_EQ(pill.size(), row.expected) << row.size;
        EXPECT_EQ(pill.sizeHint(), row.expected) << row.size;
    }
}

// The hands reach past the sides while they wave, and further while Quib shakes: the side
// room holds them whole, at every moment of the wave, and they do use it.
TEST(QuibPill, SideRoomHoldsTheWavingHands)
{
    const double size = 290;
    const int side = QuibPill::fullSideRoom(size);
    const QuibPainter painter;
    const auto inkIn = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        return false;
    };
    bool roomUsed = false;
    for (Mood mood : {Mood::talking, Mood::shocked, Mood::idle}) {
        for (double t = 0; t < 1; t += 0.01) {
            QImage image(int(size) + 2 * side, int(size), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.translate(side, side);
            painter.paint(p, mood, t, size);
            p.end();
            ASSERT_FALSE(inkIn(image, 0)) << t;
            ASSERT_FALSE(inkIn(image, image.width() - 1)) << t;
            for (int x = 1; x < side && !roomUsed; ++x)
                roomUsed = inkIn(image, x);
        }
    }
    EXPECT_TRUE(roomUsed);
}

class QuibPillFrames : public ::testing::Test {
protected:
    // The left pupil's neighbourhood at size 150: dark while the eye is open.
    bool leftEyeOpen(Mood mood)
    {
        const double t = pill.t();
        const double bob = std::sin(t * 2.1) * 2;
        const QPointF gaze = mood == Mood::shocked
            ? QPointF(std::sin(60 * t) * 2.5, std::cos(47 * t) * 1.5)
            : QPointF(std::sin(0.7 * t) * 4, std::cos(0.5 * t) * 2);
        const QPointF unit = QPointF(76 + 1.5, 22 - 0.6 * bob + 46 + 1.5) + gaze;
        const QImage image = pill.grab().toImage();
        const QRgb c = image.pixel(int(unit.x() * 150 / 220), int(unit.y() * 150 / 220));
        return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
    }

    VirtualFrames frames;
    QuibPill pill{Mood::idle, 150};
};

TEST(QuibPill, EachFrameRepaintsOnlyThePill)
{
    VirtualFrames frames;
    QWidget window;
    window.resize(300, 300);
    auto* pill = new QuibPill(Mood::listening, 150, &window);
    pill->move(40, 60);
    PaintLog log;
    window.installEventFilter(&log);
    pill->installEventFilter(&log);
    window.show();
    frames.settle();

    log.painted.clear();
    frames.advanceTo(16);
    EXPECT_EQ(log.painted[pill], QRegion(pill->rect()));
    // What shows through the translucent pill is repainted, nothing beyond it.
    EXPECT_TRUE(log.painted[&window].subtracted(pill->geometry()).isEmpty())
        << log.painted[&window].boundingRect().width();

    // On screen (the window's backing store, not a fresh render) the pupil sits where the pill is.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const double t = pill->t();
    const QPointF pupil = QPointF(76 + 1.5 + std::sin(0.7 * t) * 4,
                                  22 - 0.6 * std::sin(t * 2.1) * 2 + 46 + 1.5 + std::cos(0.5 * t) * 2);
    const QRgb c = shown.pixel(40 + int(pupil.x() * 150 / 220), 60 + int(pupil.y() * 150 / 220));
    EXPECT_LT(qRed(c) + qGreen(c) + qBlue(c), 180) << QString::number(c, 16).toStdString();

    pill->hide();
    log.painted.clear();
    frames.advanceTo(32);
    EXPECT_TRUE(log.painted[pill].isEmpty());
}

TEST_F(QuibPillFrames, TheFrameClockSetsTheTimeAndRepaints)
{
    pill.show();
    frames.settle();
    EXPECT_TRUE(pill.isAnimating());
    // Virtual milliseconds at which the pill's time is 0.
    const qint64 zero = -std::llround(pill.t() * 1000);

    frames.advanceTo(zero + 3400);
    EXPECT_NEAR(pill.t(), 3.4, 1e-9);
    EXPECT_TRUE(leftEyeOpen(Mood::idle));

    frames.advanceTo(zero + 3500);
    EXPECT_NEAR(pill.t(), 3.5, 1e-9);
    EXPECT_FALSE(leftEyeOpen(Mood::idle));

    // A mood change shows on the next paint, without waiting for a frame.
    pill.setMood(Mood::shocked);
    EXPECT_TRUE(leftEyeOpen(Mood::shocked));

    // The cycle restarts every minute.
    frames.advanceTo(zero + 63'500);
    EXPECT_NEAR(pill.t(), 3.5, 1e-9);
}

TEST_F(QuibPillFrames, AHiddenPillStopsAndResumesWhereItWas)
{
    pill.show();
    frames.settle();
    const double t0 = pill.t();
    frames.advanceTo(1000);
    pill.hide();
    EXPECT_FALSE(pill.isAnimating());

    frames.advanceTo(9000);
    EXPECT_NEAR(pill.t(), t0 + 1.0, 1e-9);

    pill.show();
    frames.settle();
    EXPECT_TRUE(pill.isAnimating());
    const double resumed = pill.t();
    EXPECT_LT(resumed, t0 + 1.04);
    frames.advanceTo(9250);
    EXPECT_NEAR(pill.t(), resumed + 0.25, 1e-9);
}

} // namespace
} // namespace quib
