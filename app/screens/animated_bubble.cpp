/*
 * Shows a text change as two layers: the live bubble, a child drawn through a FadeScaleEffect, and
 * a snapshot of the old one that this widget paints beneath it. setText() takes the snapshot,
 * changes the label and starts anim_, whose values reach both layers through frame(). When anim_
 * finishes, effect and snapshot are dropped. place() sets the bubble's geometry after each change
 * of text, size or width limit.
 */
#include "app/screens/animated_bubble.h"

#include "app/components/bubble.h"
#include "app/components/bubble_text.h"
#include "app/screens/fade_scale_effect.h"
#include "app/screens/theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace quib {

namespace {
constexpr int kTransitionMs = 350;
constexpr double kTextPx = 16.5;
constexpr int kTextWeight = 600;
} // namespace

AnimatedBubble::AnimatedBubble(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), bubble_(new Bubble), label_(new BubbleText(text))
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Placed by hand (see resizeEvent): a layout would ask the bubble's height at our width.
    bubble_->setParent(this);
    bubble_->setCentered(true);
    label_->setFont(Theme::font(kTextPx, kTextWeight));
    label_->setAlignment(Qt::AlignHCenter);
    label_->setLineHeight(bubble_->style().lineHeight);
    bubble_->setContent(label_);

    anim_.setDuration(kTransitionMs);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    connect(&anim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { frame(v.toDouble()); });
    connect(&anim_, &QVariantAnimation::finished, this, [this] {
        // Back to painting directly once the bubble has settled.
        bubble_->setGraphicsEffect(nullptr);
        outgoing_ = QPixmap();
        update();
    });
}

void AnimatedBubble::setMaxBubbleWidth(int px)
{
    bubble_->setMaximumWidth(px);
    updateGeometry();
    // updateGeometry() only asks the parent layout for a new pass, which brings no resizeEvent if
    // our size stays the same.
    place();
}

int AnimatedBubble::heightForWidth(int width) const
{
    // The bubble wraps its text at its own width, which may be less than ours.
    return bubble_->heightForWidth(std::min(width, bubble_->maximumWidth()));
}

QSize AnimatedBubble::sizeHint() const
{
    const QSize hint = bubble_->sizeHint();
    // The height is worked out again at the capped width, where the text may wrap onto more lines.
    const int w = std::min(hint.width(), bubble_->maximumWidth());
    return QSize(w, heightForWidth(w));
}

void AnimatedBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AnimatedBubble::place()
{
    // The narrowest of the three wins: in a 400 wide widget, a hint of 300 and a limit of 260 give
    // a bubble 260 wide at x 70.
    const int w = std::min(width(), std::min(bubble_->sizeHint().width(), bubble_->maximumWidth()));
    bubble_->setGeometry((width() - w) / 2, 0, w, bubble_->heightForWidth(w));
}

void AnimatedBubble::setText(const QString& text)
{
    if (text == text_)
        return;
    // The snapshot must come before the label changes, or it would show the new text.
    if (isVisible() && bubble_->isVisible() && !text_.isEmpty()) {
        outgoing_ = bubble_->grab();
        outgoingAt_ = bubble_->pos();
    }
    text_ = text;
    label_->setText(text);
    updateGeometry();
    place();
    ++transitions_;
    // Taking the effect off the bubble deletes it and empties this QPointer, so a settled bubble
    // needs a new one; a change in mid-transition reuses the one in place.
    if (!effect_) {
        effect_ = new FadeScaleEffect(QPointF(0.5, 0.5));
        bubble_->setGraphicsEffect(effect_);
    }
    anim_.stop();
    // Puts the new bubble at its first, invisible frame before the animation's first tick.
    frame(0);
    anim_.start();
}

void AnimatedBubble::frame(double t)
{
    t_ = t;
    static const QEasingCurve back(QEasingCurve::OutBack);
    // The curve runs past 1 before settling: at t 0.5 the opacity is 0.5 but the scale about 1.09.
    if (effect_)
        effect_->setFrame(t, back.valueForProgress(t));
    update();
}

void AnimatedBubble::paintEvent(QPaintEvent*)
{
    if (outgoing_.isNull() || t_ >= 1)
        return;
    // The old bubble shrinks back and fades as the new one comes in.
    static const QEasingCurve back(QEasingCurve::OutBack);
    // The same curve run backwards: full size at t 0, about 1.09 at 0.5, nothing at 1.
    const double scale = back.valueForProgress(1 - t_);
    // In logical units, as grab() yields more pixels than points on a scaled screen.
    const QSizeF size = outgoing_.deviceIndependentSize();
    const QPointF centre = outgoingAt_ + QPointF(size.width() / 2, size.height() / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(1 - t_);
    // With the origin at the bubble's centre, scaling leaves the centre in place.
    p.translate(centre);
    p.scale(scale, scale);
    p.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), outgoing_);
}

} // namespace quib
