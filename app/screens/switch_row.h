#pragma once

#include <QWidget>

#include <functional>

namespace quib {

class ToggleSwitch;

// A setting that is on or off: the title in semi-bold, an optional smaller subtitle below it,
// and the switch at the right end. Toggling calls onToggle with the new value.
class SwitchRow : public QWidget {
    Q_OBJECT

public:
    SwitchRow(const QString& title, const QString& subtitle, std::function<void(bool)> onToggle,
              QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return switch_; }
    // Shows a value without calling onToggle.
    void setOn(bool on);

private:
    ToggleSwitch* switch_;
};

} // namespace quib
