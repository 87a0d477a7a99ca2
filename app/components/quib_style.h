#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QSizeF>

namespace quib {

// Geometry and colours of the character. Lengths are design units: the drawing is laid out
// 220 units wide and scaled to the requested size, x to the right and y downwards. The motions
// (breath, blink, gaze, waving) live with the painter.
struct QuibStyle {
    double designWidth = 220;
    double heightRatio = 0.86;   // the view is size x 0.86 size

    QRgb orange = 0xFFFF6B00;
    QRgb darkOrange = 0xFFC84600;
    QRgb bodyTop = 0xFFFFFFFF;
    QRgb bodyBottom = 0xFFFFF1E6;
    QRgb white = 0xFFFFFFFF;
    QRgb pupil = 0xFF1A1A1A;
    QRgb mouthInside = 0xFFB84200;
    QRgb sweat = 0xFF5BB8FF;
    QRgb shadow = 0x22000000;
    double cheekOpacity = 0.16;

    QPointF shadowCentre{110, 176};
    double shadowWidth = 130;
    double shadowHeight = 14;
    double shadowSigma = 6;

    double bodyLeft = 26;
    double bodyRight = 194;
    double bodyRestTop = 22;     // top = bodyRestTop - 0.6 bob; bottom = top + bodyHeight + bob
    double bodyHeight = 120;
    double bodyRadius = 60;
    double bodyStroke = 4.5;
    double thinStroke = 3;       // orange: eye rims, listening rings, sleeping mouth, shock lines
    double lineStroke = 4;       // orange: closed eyes, spinner

    double limbStroke = 4;       // outline of hands and feet
    double footWidth = 44;
    double footHeight = 26;
    double footRadius = 13;
    double footLeftX = 76;
    double footRightX = 144;
    double footY = 152;
    double handRadius = 17;
    double handLeftX = 18;
    double handRightX = 202;
    double handY = 96;           // below the bob line

    double eyeLeftX = 76;
    double eyeRightX = 144;
    double eyeDy = 46;           // below the body's top
    double eyeRadius = 15;
    double shockedEyeRadius = 19;
    double pupilRadius = 7;
    double shockedPupilRadius = 3.2;
    double highlightRadius = 2.4;
    QPointF highlightOffset{-2.5, -2.5};
    double closedEyeHalfWidth = 12;
    double closedEyeSag = 4;
    double sleepingEyeSag = 8;

    // Mouths; each dy is relative to the mouth's reference height m.
    double mouthX = 110;
    double mouthDy = 88;         // m = the body's top + mouthDy
    double mouthStroke = 4.5;    // orange: straight mouth and smile
    QSizeF shockedMouth{22, 26};
    double shockedMouthDy = 8;
    QSizeF shockedMouthInside{12, 14};
    double shockedMouthInsideDy = 11;
    double talkingMouthWidth = 22;
    double talkingMouthDy = 3;
    double thinkingMouthHalfWidth = 9;
    double thinkingMouthDy = 2;
    double sleepingMouthWidth = 10;
    double sleepingMouthDy = 2;
    double loadingMouthRadius = 5;
    double loadingMouthDy = 3;
    double smileHalfWidth = 17;
    double smileEndDy = -2;
    double smileControlDy = 17;

    double cheekRadius = 8;
    double cheekLeftX = 58;
    double cheekRightX = 162;
    double cheekDy = -4;         // relative to the mouth's reference height

    QPointF sweatTop{172, 22};
    QPointF sweatRightControl{180, 36};
    QPointF sweatBottom{172, 42};
    QPointF sweatLeftControl{164, 36};
    QLineF shockLines[3] = {{14, 40, 4, 34}, {14, 52, 2, 52}, {206, 40, 216, 34}};
    double dotLitRadius = 5.5;
    double dotDimRadius = 3.5;
    double dotDimOpacity = 0.35;
    QPointF dots[3] = {{170, 10}, {184, 6}, {198, 2}};
    double spinnerSize = 26;
    QPointF spinnerCentre{110, 8};
    QPointF zStart{160, 24};     // top-left of a "z" as it appears
    QPointF zTravel{26, -34};    // how far it drifts while it fades
    double zStartPx = 14;
    double zGrowPx = 10;
};

} // namespace quib
