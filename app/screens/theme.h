#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace quib {

// The app's light theme, derived from Quib's orange: colours, type and the palette that the
// standard controls (fields, sliders, drop-downs, scroll bars) pick up.
struct Theme {
    static constexpr QRgb kOrange = 0xFFFF6B00;
    static constexpr QRgb kDarkOrange = 0xFFC84600;
    static constexpr QRgb kDisabled = 0xFFD9C9BC; // a filled button without an action
    static constexpr QRgb kInk = 0xFF2A1A0E;      // body text
    static constexpr QRgb kMuted = 0xFF8C7B6E;    // secondary text
    static constexpr QRgb kGreen = 0xFF2EB872;    // a granted permission
    static constexpr QRgb kRed = 0xFFB3261E;      // a failure
    static constexpr QRgb kSlowTag = 0xFF8A6D3B;  // "Puede ir lento"
    static constexpr QRgb kCardTop = 0xFFFFF5EC;  // the setup card's peach gradient
    static constexpr QRgb kCardBottom = 0xFFFFE6D2;
    static constexpr QRgb kPage = 0xFFFFF3E9; // behind the settings sections

    // The orange at `opacity` (0..1).
    static QColor orange(double opacity = 1.0);
    // The system sans at a size in logical pixels; weight on the 100..900 scale.
    static QFont font(double px, int weight = 400);
    // Sets the palette and font on a root widget; children inherit them.
    static void apply(QWidget& root);
    // Sets the standard controls' styles on a root widget. A style sheet slows every widget's
    // first polish: it is set once a view with such controls is built.
    static void applyControlStyles(QWidget& root);
};

} // namespace quib
