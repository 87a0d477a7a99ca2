#pragma once

#include "app/components/bubble_text.h"
#include "app/screens/orange_button.h"
#include "tests/fakes/fake_clock.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quib::test {

// Texts a person could read on `root`: labels, bubble texts and button labels of widgets that
// are shown.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<const QLabel*>(w))
            out << label->text();
        else if (auto* text = qobject_cast<const BubbleText*>(w))
            out << text->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            out << button->text();
    }
    return out;
}

// The shown OrangeButton labelled `label`, or null.
inline OrangeButton* findButton(const QWidget* root, const QString& label)
{
    for (OrangeButton* b : root->findChildren<OrangeButton*>())
        if (b->label() == label && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Runs what is posted, widgets given to deleteLater() included.
inline void settle()
{
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
}

// A press and release in the middle of the button's pill, as a pointer would do it.
inline void tap(OrangeButton* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->pillRect().center().toPoint());
    settle();
}

// Lays the widget out at `size`, shows it and paints it once; the picture is returned so a test
// can check that something was drawn.
inline QImage showAndPaint(QWidget& w, QSize size)
{
    w.resize(size);
    w.show();
    settle();
    return w.grab().toImage();
}

// True when some pixel of the image is not fully transparent.
inline bool drewSomething(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); y += 2)
        for (int x = 0; x < argb.width(); x += 2)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace quib::test
