#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace quib {

// An on/off switch; on, the track is pale orange and the thumb orange. The thumb slides over
// 150 ms.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    // Sets the state without emitting toggled().
    void setOn(bool on);
    QSize sizeHint() const override { return QSize(48, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double position_ = 0;
    QVariantAnimation anim_;
};

} // namespace quib
