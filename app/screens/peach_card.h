#pragma once

#include "app/components/soft_shadow.h"

#include <QWidget>

namespace quib {

// The app's card: a light peach vertical gradient with large rounded corners and a soft orange
// shadow, inset from the widget's edges so the shadow fits; outside it the widget is
// transparent. Setup screens and the settings sit on it.
class PeachCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kInset = 18;
    static constexpr double kRadius = 30;

    explicit PeachCard(QWidget* parent = nullptr);
    // The card, in this widget's coordinates.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SoftShadow shadow_;
    QSizeF shadowFor_;
};

} // namespace quib
