/*
 * Draws the app's icons as vector paths in a single colour, except for the white tick of the check
 * circle. Icons::paint() is the way in: it maps a 24-unit square onto the centre of the given box
 * and calls the drawing function for the icon. Those functions work only in grid units and go
 * through stroke() or fill(), which set the pen and brush themselves, so none depends on what was
 * drawn before. A new icon needs a drawing function and a case in the switch.
 */
#include "app/screens/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {

constexpr double kGrid = 24;   // icons are laid out on a 24-unit square

// The width is in grid units and scales with the icon: 2 units are 2 pixels in a 24-pixel box and
// 1 pixel in a 12-pixel one.
QPen line(const QColor& c, double width = 2)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& c, double width = 2)
{
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fill(QPainter& p, const QPainterPath& path, const QColor& c)
{
    // Without this the outline would be stroked with the pen left by an earlier stroke() and the
    // shape would come out fatter.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void drawDownload(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(12, 3.5);
    // The shaft stops half a unit short of the tip at 15.5, so its round end stays inside the
    // arrowhead.
    path.lineTo(12, 15);
    path.moveTo(7, 10.5);
    path.lineTo(12, 15.5);
    path.lineTo(17, 10.5);
    path.moveTo(5, 19.5);
    path.lineTo(19, 19.5);
    stroke(p, path, c, 2.4);
}

void drawRocket(QPainter& p, const QColor& c)
{
    // Flying up and to the right: upright, a small rocket reads as the letter A.
    p.save();
    // Turns the drawing about the centre of the grid, (12, 12), and not about its corner; the
    // angle is clockwise because y grows downwards. The shapes below are laid out upright.
    p.translate(12, 12);
    p.rotate(45);
    p.translate(-12, -12);
    QPainterPath body;
    body.moveTo(12, 1.5);
    body.cubicTo(15.2, 4, 15.6, 9, 14.8, 15.5);
    body.lineTo(9.2, 15.5);
    body.cubicTo(8.4, 9, 8.8, 4, 12, 1.5);
    body.closeSubpath();
    QPainterPath window;
    window.addEllipse(QPointF(12, 8), 1.8, 1.8);
    // Cutting the window out leaves a real hole that shows whatever lies behind the icon.
    fill(p, body.subtracted(window), c);
    QPainterPath fins;
    fins.moveTo(9, 10.5);
    fins.lineTo(6, 14);
    fins.lineTo(6.5, 17);
    fins.lineTo(9.3, 15);
    fins.closeSubpath();
    // The second fin mirrors the first about x = 12: 9 becomes 15 and 6 becomes 18. A change to
    // one needs the same change in the other.
    fins.moveTo(15, 10.5);
    fins.lineTo(18, 14);
    fins.lineTo(17.5, 17);
    fins.lineTo(14.7, 15);
    fins.closeSubpath();
    fill(p, fins, c);
    QPainterPath flame;
    // Starts at 17, below the body's end at 15.5, so that the two stay apart although they share a
    // colour.
    flame.moveTo(10.3, 17);
    flame.quadTo(12, 18, 13.7, 17);
    flame.quadTo(13.4, 20, 12, 22.5);
    flame.quadTo(10.6, 20, 10.3, 17);
    flame.closeSubpath();
    fill(p, flame, c);
    p.restore();
}

void drawDoneAll(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(1.8, 12.8);
    path.lineTo(6.3, 17.2);
    path.lineTo(15.5, 7.2);
    // The second tick has only a stub of a left arm, 0.8 units wide against 4.5 in the first; a
    // full arm would cross the first tick's long stroke.
    path.moveTo(11, 16.4);
    path.lineTo(11.8, 17.2);
    path.lineTo(21.8, 7.2);
    stroke(p, path, c, 2.3);
}

void drawVolume(QPainter& p, const QColor& c)
{
    QPainterPath speaker;
    speaker.moveTo(3.5, 9);
    speaker.lineTo(7.5, 9);
    speaker.lineTo(12.5, 4.5);
    speaker.lineTo(12.5, 19.5);
    speaker.lineTo(7.5, 15);
    speaker.lineTo(3.5, 15);
    speaker.closeSubpath();
    fill(p, speaker, c);
    QPainterPath waves;
    // Angles start at three o'clock and run counter-clockwise, so 60 with a sweep of -120 goes
    // down the right side to -60. arcMoveTo() starts a new subpath there; arcTo() alone would draw
    // a line from the previous point to the arc.
    waves.arcMoveTo(QRectF(9, 8, 8, 8), 60);
    waves.arcTo(QRectF(9, 8, 8, 8), 60, -120);
    waves.arcMoveTo(QRectF(7, 4.5, 14, 15), 60);
    waves.arcTo(QRectF(7, 4.5, 14, 15), 60, -120);
    stroke(p, waves, c, 2);
}

void drawAdd(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(12, 5);
    path.lineTo(12, 19);
    path.moveTo(5, 12);
    path.lineTo(19, 12);
    stroke(p, path, c, 2.6);
}

void drawTrash(QPainter& p, const QColor& c)
{
    QPainterPath can;
    can.moveTo(6.5, 8);
    can.lineTo(7.4, 19.6);
    can.quadTo(7.5, 20.5, 8.5, 20.5);
    can.lineTo(15.5, 20.5);
    can.quadTo(16.5, 20.5, 16.6, 19.6);
    can.lineTo(17.5, 8);
    can.closeSubpath();
    fill(p, can, c);
    QPainterPath lid;
    // The lid's stroke covers 4.8 to 6.8 and the can begins at 8, which leaves a gap between two
    // shapes of the same colour.
    lid.moveTo(4.5, 5.8);
    lid.lineTo(19.5, 5.8);
    lid.moveTo(9.5, 5.5);
    lid.lineTo(10, 3.5);
    lid.lineTo(14, 3.5);
    lid.lineTo(14.5, 5.5);
    stroke(p, lid, c, 2);
}

void drawLockOpen(QPainter& p, const QColor& c)
{
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7);
    // The right end stops at y = 6.5, four units above the body, and that is what makes the lock
    // read as open.
    shackle.cubicTo(8, 2.5, 15.5, 2.5, 16, 6.5);
    stroke(p, shackle, c, 2.2);
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10.5, 14, 11), 2.5, 2.5);
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 16), 1.7, 1.7);
    fill(p, body.subtracted(hole), c);
}

void drawSettings(QPainter& p, const QColor& c)
{
    QPainterPath gear;
    const QPointF centre(12, 12);
    constexpr int kTeeth = 8;
    // Four points make one tooth, 32 in all, 11.25 degrees apart. Of each four, the first and last
    // lie on the inner radius and the middle two on the outer: point 0 is at the top, (12, 4.8),
    // point 1 is already out at 9.6, and point 3 is back at 7.2.
    for (int i = 0; i < kTeeth * 4; ++i) {
        // The division is done in double, as an integer one would give 0 for each point. Taking
        // off a quarter turn puts point 0 at the top.
        const double angle = (i / double(kTeeth * 4)) * 2 * M_PI - M_PI / 2;
        const bool outer = (i % 4) == 1 || (i % 4) == 2;
        const double r = outer ? 9.6 : 7.2;
        const QPointF pt(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 3.2, 3.2);
    fill(p, gear.subtracted(hole), c);
}

void drawPower(QPainter& p, const QColor& c)
{
    QPainterPath path;
    // The ring open at the top, where the stroke comes down into it.
    path.arcMoveTo(QRectF(4.5, 5, 15, 15), 60);
    // From 60 degrees clockwise through 300 to 120, which leaves a gap of 60 degrees centred on
    // the top.
    path.arcTo(QRectF(4.5, 5, 15, 15), 60, -300);
    path.moveTo(12, 3);
    path.lineTo(12, 11.5);
    stroke(p, path, c, 2.4);
}

void drawFolder(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(3, 6.5);
    // Corners are rounded by using the sharp corner itself as the control point, here (3, 5).
    path.quadTo(3, 5, 4.5, 5);
    path.lineTo(9.5, 5);
    path.lineTo(11.5, 7);
    path.lineTo(19.5, 7);
    path.quadTo(21, 7, 21, 8.5);
    path.lineTo(21, 17.5);
    path.quadTo(21, 19, 19.5, 19);
    path.lineTo(4.5, 19);
    path.quadTo(3, 19, 3, 17.5);
    path.closeSubpath();
    fill(p, path, c);
}

void drawClose(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(6.5, 6.5);
    path.lineTo(17.5, 17.5);
    path.moveTo(17.5, 6.5);
    path.lineTo(6.5, 17.5);
    stroke(p, path, c, 2.4);
}

void drawArrowUp(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(12, 19.5);
    path.lineTo(12, 5);
    path.moveTo(5.5, 11.5);
    // The head is one line through the tip, so the tip gets a round join.
    path.lineTo(12, 5);
    path.lineTo(18.5, 11.5);
    stroke(p, path, c, 2.8);
}

void drawMic(QPainter& p, const QColor& c)
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(8.5, 2.5, 7, 12), 3.5, 3.5);
    fill(p, capsule, c);
    QPainterPath stand;
    stand.arcMoveTo(QRectF(5.5, 5, 13, 13), 180);
    // From the left, counter-clockwise through the bottom to the right. The lowest point is (12,
    // 18), where the stem below begins.
    stand.arcTo(QRectF(5.5, 5, 13, 13), 180, 180);
    stand.moveTo(12, 18);
    stand.lineTo(12, 21.5);
    stand.moveTo(8.5, 21.5);
    stand.lineTo(15.5, 21.5);
    stroke(p, stand, c, 2);
}

void drawVoice(QPainter& p, const QColor& c)
{
    QPainterPath head;
    head.addEllipse(QPointF(9, 8.5), 4, 4);
    QPainterPath shoulders;
    shoulders.moveTo(1.5, 21);
    // The curve does not reach its control points at 15: its top is at 16.5, which leaves 4 units
    // clear below the head, whose lowest point is 12.5.
    shoulders.cubicTo(1.5, 15, 16.5, 15, 16.5, 21);
    shoulders.closeSubpath();
    fill(p, head.united(shoulders), c);
    QPainterPath waves;
    waves.arcMoveTo(QRectF(12, 4.5, 8, 8), 60);
    waves.arcTo(QRectF(12, 4.5, 8, 8), 60, -120);
    waves.arcMoveTo(QRectF(12, 1.5, 11, 14), 60);
    waves.arcTo(QRectF(12, 1.5, 11, 14), 60, -120);
    stroke(p, waves, c, 1.8);
}

void drawDesktop(QPainter& p, const QColor& c)
{
    QPainterPath screen;
    screen.addRoundedRect(QRectF(2.5, 3.5, 19, 13), 2, 2);
    QPainterPath inner;
    inner.addRect(QRectF(4.5, 5.5, 15, 9));
    // The inner rectangle lies 2 units inside the outer one on each side, so what remains is an
    // even frame.
    fill(p, screen.subtracted(inner), c);
    QPainterPath stand;
    // Starts on the screen's lower edge, 16.5, so that stand and frame join without a gap.
    stand.moveTo(10, 16.5);
    stand.lineTo(9, 20);
    stand.lineTo(15, 20);
    stand.lineTo(14, 16.5);
    stand.closeSubpath();
    fill(p, stand, c);
    QPainterPath foot;
    foot.moveTo(7.5, 20.5);
    foot.lineTo(16.5, 20.5);
    stroke(p, foot, c, 1.8);
}

void drawTouch(QPainter& p, const QColor& c)
{
    // A hand with the index finger raised.
    QPainterPath hand;
    hand.moveTo(9, 13.5);
    hand.lineTo(9, 5);
    hand.cubicTo(9, 3, 12, 3, 12, 5);
    hand.lineTo(12, 10.5);
    hand.lineTo(17.5, 11.5);
    hand.cubicTo(19, 11.8, 19.8, 12.8, 19.6, 14.2);
    hand.lineTo(18.8, 19);
    hand.cubicTo(18.5, 20.6, 17.4, 21.5, 15.8, 21.5);
    hand.lineTo(11.5, 21.5);
    hand.cubicTo(10.6, 21.5, 9.9, 21.1, 9.4, 20.4);
    hand.lineTo(5.6, 15.4);
    hand.cubicTo(4.9, 14.4, 6.2, 13, 7.3, 13.6);
    hand.closeSubpath();
    fill(p, hand, c);
    QPainterPath halo;
    halo.arcMoveTo(QRectF(5, 0.5, 11, 11), 160);
    // An arc over the fingertip from 160 to 20 degrees; its centre, x = 10.5, is the middle of the
    // finger, which spans 9 to 12.
    halo.arcTo(QRectF(5, 0.5, 11, 11), 160, -140);
    stroke(p, halo, c, 1.5);
}

void drawCheckCircle(QPainter& p, const QColor& c)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    fill(p, disc, c);
    QPainterPath tick;
    tick.moveTo(7.2, 12.4);
    tick.lineTo(10.5, 15.6);
    tick.lineTo(16.8, 8.8);
    // White whatever colour was asked for, so the tick needs a disc colour that stands out from
    // white.
    stroke(p, tick, Qt::white, 2.4);
}

} // namespace

void Icons::paint(QPainter& p, Icon icon, const QRectF& box, const QColor& colour)
{
    const double side = std::min(box.width(), box.height());
    // An empty box draws nothing; a scale of zero could not be inverted by the painter.
    if (side <= 0)
        return;
    // The drawing functions leave their own pen and brush behind, and restore() below gives the
    // caller's back along with the transform.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the square in the longer direction: in a box of 48 x 24 at zero the side is 24 and
    // the icon starts at x = 12. The move comes before the scale because it is measured in the
    // caller's units.
    p.translate(box.center() - QPointF(side / 2, side / 2));
    p.scale(side / kGrid, side / kGrid);
    switch (icon) {
    case Icon::download: drawDownload(p, colour); break;
    case Icon::rocket: drawRocket(p, colour); break;
    case Icon::doneAll: drawDoneAll(p, colour); break;
    case Icon::volumeUp: drawVolume(p, colour); break;
    case Icon::add: drawAdd(p, colour); break;
    case Icon::trash: drawTrash(p, colour); break;
    case Icon::lockOpen: drawLockOpen(p, colour); break;
    case Icon::settings: drawSettings(p, colour); break;
    case Icon::power: drawPower(p, colour); break;
    case Icon::folder: drawFolder(p, colour); break;
    case Icon::close: drawClose(p, colour); break;
    case Icon::arrowUp: drawArrowUp(p, colour); break;
    case Icon::mic: drawMic(p, colour); break;
    case Icon::voice: drawVoice(p, colour); break;
    case Icon::desktop: drawDesktop(p, colour); break;
    case Icon::touch: drawTouch(p, colour); break;
    case Icon::checkCircle: drawCheckCircle(p, colour); break;
    }
    p.restore();
}

} // namespace quib
