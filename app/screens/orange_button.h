#pragma once

#include "app/screens/icons.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace quib {

// The pill-shaped button used everywhere: an optional 18 px icon and a bold label. Filled orange
// with a glow when it has an action, beige-grey and inert without one, or outlined (the
// secondary look). Changes of look animate over 150 ms. The widget keeps a transparent margin
// around the pill for the glow; pillRect() tells where the pill is.
class OrangeButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor text;
        QColor border;   // transparent: none
        double glow = 0; // 0..1
    };

    explicit OrangeButton(const QString& label, std::function<void()> onTap = {},
                          bool outlined = false, std::optional<Icon> icon = std::nullopt,
                          QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);
    // Without an action the button is disabled: grey, normal cursor, taps do nothing.
    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return bool(onTap_); }
    bool isOutlined() const { return outlined_; }
    void setOutlined(bool outlined);
    std::optional<Icon> icon() const { return icon_; }
    void setIconKind(std::optional<Icon> icon);

    // The look being shown (mid-transition included) and the one it is heading to.
    Look look() const { return now_; }
    Look targetLook() const;
    bool isAnimating() const { return anim_.state() == QAbstractAnimation::Running; }
    QRectF pillRect() const;
    // The glow's margin beside the pill, on either side.
    static constexpr int kSideMargin = 8;
    // Adds the button to `layout` lined up by its pill, not by its glow's margin, so that it
    // starts where the text beside or above it starts.
    static void addLinedUp(QBoxLayout& layout, OrangeButton* button, Qt::Alignment alignment = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void lookChanged(bool animate);

    std::function<void()> onTap_;
    bool outlined_;
    std::optional<Icon> icon_;
    bool hovered_ = false;
    Look from_;
    Look to_;
    Look now_;
    QVariantAnimation anim_;
};

} // namespace quib
