#include "app/screens/theme.h"

#include "app/components/pixel_font.h"

#include <QApplication>
#include <QPalette>

#include <QWidget>
#include <algorithm>

namespace quib {

QColor Theme::orange(double opacity)
{
    QColor c = QColor::fromRgba(kOrange);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QFont Theme::font(double px, int weight)
{
    QFont f = pixelFont(px, weight);
    // DejaVu Sans on a bare system; whatever sans the desktop prefers elsewhere.
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void Theme::apply(QWidget& root)
{
    QPalette pal = root.palette();
    const QColor ink = QColor::fromRgba(kInk);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor::fromRgba(kPage));
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::ButtonText, ink);
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::Highlight, QColor::fromRgba(kOrange));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(kMuted));
    pal.setColor(QPalette::ToolTipBase, ink);
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::Link, QColor::fromRgba(kDarkOrange));
    root.setPalette(pal);
    root.setFont(font(14, 400));
    // Under a style sheet each widget's palette starts from the application's, not from its
    // parent's: without the ink there, text that has no colour of its own turns black.
    QPalette text = QApplication::palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        text.setColor(role, pal.color(role));
    QApplication::setPalette(text);
}

void Theme::applyControlStyles(QWidget& root)
{
    // The standard controls in the orange look; custom-painted parts ignore this. Borders are
    // opaque (the orange at 28 % over white): a translucent one is drawn twice where its sides
    // meet the rounded corners, which look dashed.
    root.setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; border: 1.5px solid #FFD6B8; border-radius: 14px;"
        "  padding: 9px 14px; color: #2A1A0E; selection-background-color: #FF6B00; }"
        "QLineEdit:focus { border-color: #FF6B00; }"
        "QLineEdit#bare { border: none; background: transparent; padding: 4px 2px; }"
        "QSpinBox { background: white; border: 1.5px solid #FFD6B8; border-radius: 14px;"
        "  padding: 9px 14px; color: #2A1A0E; selection-background-color: #FF6B00; }"
        "QSpinBox:focus { border-color: #FF6B00; }"
        "QComboBox { background: white; border: 1.5px solid #FFD6B8; border-radius: 12px;"
        "  padding: 8px 12px; color: #2A1A0E; }"
        "QComboBox:focus { border-color: #FF6B00; }"
        "QComboBox::drop-down { border: none; width: 28px; }"
        "QComboBox QAbstractItemView { background: white; border: 1px solid rgba(255,107,0,0.3);"
        "  selection-background-color: rgba(255,107,0,0.16); selection-color: #2A1A0E; outline: none; }"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: rgba(255,107,0,0.18); }"
        "QSlider::sub-page:horizontal { height: 6px; border-radius: 3px; background: #FF6B00; }"
        "QSlider::handle:horizontal { width: 20px; height: 20px; margin: -7px 0; border-radius: 10px;"
        "  background: #FF6B00; border: 3px solid white; }"
        "QScrollArea { background: transparent; border: none; }"
        "QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(200,70,0,0.30); border-radius: 2px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        "QToolTip { background: #2A1A0E; color: white; border: none; border-radius: 6px; padding: 4px 8px; }"));
}

} // namespace quib
