#pragma once

#include "host/wayland/portal_screen_source.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace quib::test {

// What Quib draws: a disc in one corner, repainted on every frame as the animated character is;
// the rest of the window transparent.
class AnimatedDisc : public QWidget {
public:
    explicit AnimatedDisc(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&frames_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
        });
        frames_.start(33);
    }
    static constexpr QRect kDisc{260, 260, 120, 120};
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf0, 0x60 + frame_ % 20, 0x30));
        painter.drawEllipse(kDisc);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    QTimer frames_;
    int frame_ = 0;
};

// A screen source that has no windows of its own to hide from the picture.
class NoOwnWindows final : public OwnWindows {
public:
    std::vector<unsigned long> hide() override { return {}; }
    void restore() override {}
};

} // namespace quib::test
