#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace quib {

class Bubble;
class BubbleText;
class FadeScaleEffect;

// The setup card's speech bubble: centred semi-bold text over a centred tail. The bubble is
// identified by its text: a new text replaces the old bubble with a 350 ms transition (the new
// one fades in while scaling up past full size and settling, the old one fades out); setting
// the same text again changes nothing.
class AnimatedBubble : public QWidget {
    Q_OBJECT

public:
    explicit AnimatedBubble(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    Bubble* bubble() const { return bubble_; }
    // The bubble grows with its text up to this width, centred in the widget.
    void setMaxBubbleWidth(int px);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    bool isAnimating() const { return anim_.state() == QAbstractAnimation::Running; }
    // How many times a new text has started the transition.
    int transitions() const { return transitions_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frame(double t);
    void place();

    QString text_;
    Bubble* bubble_;
    BubbleText* label_;
    QPointer<FadeScaleEffect> effect_;
    QPixmap outgoing_;
    QPointF outgoingAt_;
    double t_ = 1;
    int transitions_ = 0;
    QVariantAnimation anim_;
};

} // namespace quib
