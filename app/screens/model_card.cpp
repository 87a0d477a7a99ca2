/*
 * Paints a selectable card by hand and reports left clicks on it through a callback. A click
 * doesn't select the card by itself: the owner answers by calling setSelected(). That call starts
 * an animation of emphasis_, and each step repaints the card with the glow, border and radio dot
 * scaled by it. The setters return early when nothing changes, so the owner can push the full
 * state again at no cost.
 */
#include "app/screens/model_card.h"

#include "app/screens/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quib {

namespace {
constexpr int kAnimMs = 200;
constexpr int kMargin = 5;          // room for the glow
constexpr int kHeight = 68;
constexpr int kSpeedLineHeight = 18;
constexpr double kRadius = 18;
constexpr double kBorder = 2.5;
constexpr double kTagPx = 11;
constexpr int kTagWeight = 800;
const QString kRecommended = QStringLiteral("Recomendado para ti");
const QString kSlow = QStringLiteral("Puede ir lento");
} // namespace

ModelCard::ModelCard(const ModelSpec& spec, bool selected, bool recommended, bool slow,
                     std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), spec_(spec), selected_(selected), recommended_(recommended), slow_(slow),
      onTap_(std::move(onTap)), emphasis_(selected ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight + 2 * kMargin);
    anim_.setDuration(kAnimMs);
    anim_.setEasingCurve(QEasingCurve::InOutCubic);
    // emphasis_ starts at its final value in the constructor, so a card created as selected shows
    // that at once; later changes arrive here.
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        emphasis_ = v.toDouble();
        update();
    });
}

void ModelCard::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    anim_.stop();
    // Starting from the current emphasis_ instead of 0 or 1 lets a change made halfway through an
    // animation turn back without a jump.
    anim_.setStartValue(emphasis_);
    anim_.setEndValue(selected ? 1.0 : 0.0);
    anim_.start();
}

void ModelCard::setTags(bool recommended, bool slow)
{
    if (recommended == recommended_ && slow == slow_)
        return;
    recommended_ = recommended;
    slow_ = slow;
    update();
}

QStringList ModelCard::tags() const
{
    QStringList out;
    if (recommended_)
        out << kRecommended;
    if (slow_)
        out << kSlow;
    return out;
}

void ModelCard::setSpeedLine(const QString& line)
{
    if (line == speedLine_)
        return;
    speedLine_ = line;
    // The height is fixed, so the layout can't make room for the line by itself: 68 + 10 = 78 px
    // without it, 96 px with it.
    setFixedHeight(sizeHint().height());
    update();
}

QSize ModelCard::sizeHint() const
{
    return QSize(420, kHeight + (speedLine_.isEmpty() ? 0 : kSpeedLineHeight) + 2 * kMargin);
}

void ModelCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that took the press also gets the release, even when the pointer has left it, so
    // the rect() test lets the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void ModelCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QColor orange = Theme::orange();

    if (emphasis_ > 0.01) {
        // Blurring is costly, so the glow image is kept and rebuilt when the card's size changes,
        // as it does when a speed line appears. The fade uses the painter's opacity and needs no
        // new image.
        if (glow_.isNull() || glowFor_ != card.size()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(), card.size()), kRadius, kRadius);
            glow_ = makeSoftShadow(shape, Theme::orange(0.30), 3.5, devicePixelRatioF());
            glowFor_ = card.size();
        }
        p.setOpacity(emphasis_);
        p.drawImage(glow_.rect.translated(card.topLeft() + QPointF(0, 2)), glow_.image);
        p.setOpacity(1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, kRadius, kRadius);
    // Grows from 1 px plain to 2.5 px selected; halfway, at emphasis_ 0.5, it is 1.75 px.
    const double border = 1 + (kBorder - 1) * emphasis_;
    QColor edge = Theme::orange(0.14 + 0.86 * emphasis_);
    p.setPen(QPen(edge, border));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path is inset by half the border to keep the stroke
    // inside the card. The radius shrinks by the same amount to keep the corners concentric.
    p.drawRoundedRect(card.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                      kRadius - border / 2, kRadius - border / 2);

    // Radio mark.
    const QPointF radio(card.left() + 28, card.center().y());
    // The ring follows selected_ and changes colour at once, while the dot below grows with
    // emphasis_.
    p.setPen(QPen(selected_ ? orange : Theme::orange(0.35), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(radio, 10, 10);
    if (emphasis_ > 0.01) {
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.drawEllipse(radio, 5.5 * emphasis_, 5.5 * emphasis_);
    }

    // Size at the right end.
    const QFont sizeFont = Theme::font(13.5, 700);
    const QFontMetricsF sizeFm(sizeFont);
    const QString size = spec_.sizeLabel();
    // Measured before the text on the left is laid out, because the width of the size label
    // decides where that text must end.
    const double sizeW = sizeFm.horizontalAdvance(size);
    p.setFont(sizeFont);
    p.setPen(QColor::fromRgba(Theme::kDarkOrange));
    p.drawText(QRectF(card.right() - 18 - sizeW, card.top(), sizeW + 1, card.height()),
               Qt::AlignVCenter | Qt::AlignRight, size);

    // Name and tags on one line, the description below.
    const double left = card.left() + 52;
    // The size starts 18 + sizeW from the card's right edge, so 30 leaves a gap of 12 px before
    // it.
    const double right = card.right() - 30 - sizeW;
    const QFont nameFont = Theme::font(16, 800);
    const QFontMetricsF nameFm(nameFont);
    const double nameY = card.top() + 11;
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(Theme::kInk));
    p.drawText(QRectF(left, nameY, right - left, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               spec_.name);
    // x is where the next tag starts: 8 px after the name, then 6 px after each tag.
    double x = left + nameFm.horizontalAdvance(spec_.name) + 8;
    const QFont tagFont = Theme::font(kTagPx, kTagWeight);
    const QFontMetricsF tagFm(tagFont);
    p.setFont(tagFont);
    for (const QString& tag : tags()) {
        // The tag's kind is told by its text, so tags() must keep using these same constants.
        const QColor colour = tag == kRecommended ? orange : QColor::fromRgba(Theme::kSlowTag);
        QColor tint = colour;
        tint.setAlphaF(0.13f);
        // 8 px of padding on either side of the text, centred vertically on the name's line.
        const QRectF pill(x, nameY + (nameFm.height() - 20) / 2, tagFm.horizontalAdvance(tag) + 16, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(colour);
        p.drawText(pill, Qt::AlignCenter, tag);
        x = pill.right() + 6;
    }

    const QFont descFont = Theme::font(12.5, 400);
    const QFontMetricsF descFm(descFont);
    p.setFont(descFont);
    p.setPen(QColor::fromRgba(Theme::kMuted));
    const double descY = nameY + nameFm.height() + 3;
    p.drawText(QRectF(left, descY, right - left, descFm.height() + 2), Qt::AlignLeft | Qt::AlignVCenter,
               descFm.elidedText(spec_.description, Qt::ElideRight, right - left));

    // Drawn below the description, in the extra 18 px that setSpeedLine() adds to the card.
    if (!speedLine_.isEmpty()) {
        const QFont speedFont = Theme::font(12, 700);
        const QFontMetricsF speedFm(speedFont);
        p.setFont(speedFont);
        p.setPen(QColor::fromRgba(Theme::kDarkOrange));
        p.drawText(QRectF(left, descY + descFm.height() + 3, right - left, speedFm.height() + 2),
                   Qt::AlignLeft | Qt::AlignVCenter, speedFm.elidedText(speedLine_, Qt::ElideRight, right - left));
    }
}

} // namespace quib
