#pragma once

#include <QGraphicsEffect>

namespace quib {

// Draws a widget with an opacity, scaled about a point given as a fraction of its size and
// shifted by an offset: the frames of an entrance. Attach it only while the entrance runs;
// without it the widget paints directly, which is cheaper.
class FadeScaleEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit FadeScaleEffect(QPointF originFraction, QObject* parent = nullptr);

    void setFrame(double opacity, double scale, QPointF offset = {});
    double opacity() const { return opacity_; }
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QTransform transformFor(const QRectF& source) const;

    QPointF origin_;
    double opacity_ = 1;
    double scale_ = 1;
    QPointF offset_;
};

} // namespace quib
