/*
 * Paints a pill button whose appearance is a Look, a set of colours and a glow strength blended
 * over time. Changes of action, outline or hover go through lookChanged(), which asks targetLook()
 * for the goal and runs anim_ from the look now on screen. Each animation step writes now_, and
 * paintEvent() draws from now_, never from the goal. Whether onTap_ holds a function decides both
 * the enabled state and the colours, so the two stay in step.
 */
#include "app/screens/orange_button.h"

#include "app/components/soft_shadow.h"
#include "app/screens/overhang_item.h"
#include "app/screens/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quib {

namespace {

constexpr int kTransitionMs = 150;
constexpr double kPillHeight = 46;
constexpr double kPadX = 24;
constexpr double kIconPx = 18;
constexpr double kIconGap = 8;
constexpr double kBorderPx = 2;
// Room around the pill for the glow.
constexpr int kMarginX = OrangeButton::kSideMargin;
constexpr int kMarginTop = 4;
constexpr int kMarginBottom = 12;

// Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and a channel going
// from 0.2 to 0.6 is 0.3 at t = 0.25.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto ch = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
                            float(ch(a.blueF(), b.blueF())), float(ch(a.alphaF(), b.alphaF())));
}

// The glow: the pill, narrowed and lowered, blurred; one image per pill size.
const SoftShadow& glowFor(QSizeF pill, double dpr)
{
    // A single image is shared by all buttons and replaced when the pill size or the pixel ratio
    // differs from the last call. The returned reference therefore shows the requested glow only
    // until the next call, and is meant to be drawn at once.
    static SoftShadow cached;
    static QSizeF cachedSize;
    static double cachedDpr = 0;
    if (cached.isNull() || cachedSize != pill || cachedDpr != dpr) {
        QPainterPath shape;
        // A pill of 174 x 46 gives a shape of 162 x 38 with a corner radius of 19. The lower bound
        // of 1 keeps the shape from vanishing or turning negative when the pill is tiny.
        const QRectF r(6, 4, std::max(1.0, pill.width() - 12), std::max(1.0, pill.height() - 8));
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        cached = makeSoftShadow(shape, Theme::orange(0.42), 3.5, dpr);
        cachedSize = pill;
        cachedDpr = dpr;
    }
    return cached;
}

} // namespace

OrangeButton::OrangeButton(const QString& label, std::function<void()> onTap, bool outlined,
                           std::optional<Icon> icon, QWidget* parent)
    : QAbstractButton(parent), onTap_(std::move(onTap)), outlined_(outlined), icon_(icon)
{
    setText(label);
    setFont(Theme::font(15, 700));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches the button but a click does not move the keyboard focus to it, so a text field
    // being typed in keeps its focus.
    setFocusPolicy(Qt::TabFocus);
    anim_.setDuration(kTransitionMs);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    anim_.setEasingCurve(QEasingCurve::InOutCubic);
    // anim_ only runs from 0 to 1; the colours come from blending from_ and to_, so both must be
    // set before it starts.
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        now_ = {mix(from_.fill, to_.fill, t), mix(from_.text, to_.text, t),
                mix(from_.border, to_.border, t), from_.glow + (to_.glow - from_.glow) * t};
        update();
    });
    // A tap may lead to this button's own removal; the removal is deferred by its owners.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    // No animation here: now_ must hold a complete look before the first paint. The call also sets
    // the enabled state and the cursor.
    lookChanged(false);
}

void OrangeButton::setIconKind(std::optional<Icon> icon)
{
    if (icon == icon_)
        return;
    icon_ = icon;
    updateGeometry();
    update();
}

void OrangeButton::setLabel(const QString& label)
{
    if (label == text())
        return;
    // The width in sizeHint() depends on the text, so the layout has to be told as well as the
    // painting.
    setText(label);
    updateGeometry();
    update();
}

void OrangeButton::setOnTap(std::function<void()> onTap)
{
    // Replacing one action with another changes nothing visible; only gaining or losing the action
    // starts a transition.
    const bool had = bool(onTap_);
    onTap_ = std::move(onTap);
    if (had != bool(onTap_))
        lookChanged(true);
}

void OrangeButton::setOutlined(bool outlined)
{
    if (outlined == outlined_)
        return;
    outlined_ = outlined;
    lookChanged(true);
}

// Hover counts only while there is an action, and only the filled, enabled look has a glow.
OrangeButton::Look OrangeButton::targetLook() const
{
    const bool enabled = bool(onTap_);
    if (outlined_) {
        const QColor ink = enabled ? QColor::fromRgba(Theme::kDarkOrange) : QColor(0xB5A396);
        QColor fill = Theme::orange(enabled && hovered_ ? 0.08 : 0.0);
        return {fill, ink, enabled ? Theme::orange(0.5) : QColor::fromRgba(Theme::kDisabled), 0};
    }
    if (!enabled)
        return {QColor::fromRgba(Theme::kDisabled), Qt::white, Qt::transparent, 0};
    return {hovered_ ? QColor(0xFF7A1A) : Theme::orange(), Qt::white, Qt::transparent, 1};
}

void OrangeButton::lookChanged(bool animate)
{
    const bool enabled = bool(onTap_);
    setEnabled(enabled);
    if (enabled)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    to_ = targetLook();
    if (!animate) {
        anim_.stop();
        from_ = now_ = to_;
        update();
        return;
    }
    // Starting from now_ rather than from the old goal avoids a jump when the look changes in
    // mid-transition, for example when the pointer enters and leaves within 150 ms.
    from_ = now_;
    anim_.stop();
    anim_.start();
}

void OrangeButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Recorded even while disabled, so a button that gains an action under the pointer goes
    // straight to its hover look.
    hovered_ = true;
    if (isEnabled())
        lookChanged(true);
}

void OrangeButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    if (isEnabled())
        lookChanged(true);
}

// The pill plus the glow's room. A label 100 wide with an icon gives 48 + 100 + 26 = 174 for the
// pill, so the widget is 190 x 62. pillRect() takes off the same margins, and the two must change
// together.
QSize OrangeButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    double w = kPadX * 2 + fm.horizontalAdvance(text());
    if (icon_)
        w += kIconPx + kIconGap;
    return QSize(int(std::ceil(w)) + 2 * kMarginX, int(kPillHeight) + kMarginTop + kMarginBottom);
}

void OrangeButton::addLinedUp(QBoxLayout& layout, OrangeButton* button, Qt::Alignment alignment)
{
    // Only the side margins overhang; the room above and below the pill still counts in the
    // layout.
    OverhangItem::add(layout, button, QMargins(kSideMargin, 0, kSideMargin, 0), alignment);
}

QRectF OrangeButton::pillRect() const
{
    return QRectF(rect()).adjusted(kMarginX, kMarginTop, -kMarginX, -kMarginBottom);
}

void OrangeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    const double radius = pill.height() / 2;

    // The glow goes first so that the pill covers its middle. The opacity is put back to 1 or the
    // rest of the button would fade with it.
    if (now_.glow > 0.01) {
        const SoftShadow& glow = glowFor(pill.size(), devicePixelRatioF());
        p.setOpacity(now_.glow);
        p.drawImage(glow.rect.translated(pill.topLeft() + QPointF(0, 6)), glow.image);
        p.setOpacity(1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(now_.fill);
    p.drawRoundedRect(pill, radius, radius);
    if (now_.border.alpha() > 0) {
        // The pen is centred on its path, so the outline is drawn half a pen width further in.
        // With a 2 px pen the path moves in by 1 and the outer edge of the border meets the pill's
        // edge.
        const double half = kBorderPx / 2;
        p.setPen(QPen(now_.border, kBorderPx));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    // The pressed shade is laid over the fill and border but under the icon and label, which keep
    // their colour.
    if (isDown() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(pill, radius, radius);
    }

    const QFontMetricsF fm(font());
    const double textW = fm.horizontalAdvance(text());
    // Icon, gap and label are centred as one group; without an icon the label alone is centred.
    const double contentW = textW + (icon_ ? kIconPx + kIconGap : 0);
    double x = pill.center().x() - contentW / 2;
    if (icon_) {
        Icons::paint(p, *icon_, QRectF(x, pill.center().y() - kIconPx / 2, kIconPx, kIconPx),
                     now_.text);
        x += kIconPx + kIconGap;
    }
    p.setPen(now_.text);
    p.setFont(font());
    // The 2 extra pixels keep the end of the label from being clipped when its measured width is
    // slightly short.
    p.drawText(QRectF(x, pill.top(), textW + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

} // namespace quib
