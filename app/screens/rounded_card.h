#pragma once

#include <QColor>
#include <QWidget>

namespace quib {

// A plain rounded panel (white unless told otherwise) with an optional thin border, on which
// rows, fields and sections are laid out.
class RoundedCard : public QWidget {
    Q_OBJECT

public:
    explicit RoundedCard(double radius = 18, QWidget* parent = nullptr);

    void setFill(QColor fill);
    void setBorder(QColor border, double width = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    QColor fill_ = Qt::white;
    QColor border_ = Qt::transparent;
    double borderWidth_ = 1;
};

} // namespace quib
