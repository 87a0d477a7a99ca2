#pragma once

#include "app/screens/icons.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QSlider;
class QWidget;

namespace quib {

// The small pieces the settings' sections are built from.
namespace settings_rows {

// A wrapping label in the theme's font; muted ones are for hints.
QLabel* textLabel(const QString& text, double px = 14, int weight = 400, bool muted = false);
// An orange text-only button.
QPushButton* textButton(const QString& label, std::function<void()> onTap);
// A horizontal slider moving one step per key press.
QSlider* slider(int min, int max);
// A path or fact on a row of its own, with a button that removes it.
QWidget* removableRow(std::optional<Icon> icon, const QString& text, std::function<void()> onRemove);
// Removes every row of a list section.
void clearRows(QLayout* rows);

} // namespace settings_rows
} // namespace quib
