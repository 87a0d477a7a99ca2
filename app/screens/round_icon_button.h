#pragma once

#include "app/screens/icons.h"

#include <QAbstractButton>

#include <functional>

namespace quib {

// A small round button: an icon on a white (or orange) circle, with a tooltip. Painted at an
// adjustable opacity so its owner can fade it in and out.
class RoundIconButton : public QAbstractButton {
    Q_OBJECT

public:
    RoundIconButton(Icon icon, int diameter, const QString& tooltip, std::function<void()> onTap,
                    QWidget* parent = nullptr);

    // Filled orange with a white icon instead of white with a dark-orange one.
    void setFilled(bool filled);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    int diameter_;
    bool filled_ = false;
    double opacity_ = 1;
};

} // namespace quib
