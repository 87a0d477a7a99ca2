#pragma once

#include "app/components/bubble_style.h"
#include "app/components/soft_shadow.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quib {

class BubbleText;

// The speech bubble: a white rounded box with a thin orange border and a soft shadow, holding any
// content, over a pointed tail that points down at the character. The tail sits in the middle
// (centred) or with its right corner style.tailInset px from the box's right edge. Text inside
// inherits the bubble's font (15.5 px, weight 500) and colour. The widget keeps a transparent
// margin around the box for the shadow (boxRect() tells where the box is); the box is never
// narrower than the tail plus its two insets, so the tail always meets a straight edge.
class Bubble : public QWidget {
    Q_OBJECT

public:
    explicit Bubble(QWidget* parent = nullptr);
    explicit Bubble(const QString& text, QWidget* parent = nullptr);

    // Puts `content` in the box, taking ownership; the previous content is deleted. Null leaves
    // the box empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows `text`, reusing the content when it is a BubbleText and replacing it otherwise.
    void setText(const QString& text);

    bool isCentered() const { return centered_; }
    void setCentered(bool centered);

    // The box (without tail and shadow margin) in this widget's coordinates.
    QRect boxRect() const;
    const BubbleStyle& style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintShadow(QPainter& p, const QRect& box);

    BubbleStyle style_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    bool centered_ = false;
    SoftShadow shadow_;
    QSize shadowBox_;
    double shadowScale_ = 0;
};

} // namespace quib
