/*
 * Stacks the drag strip over a padded column with the bubble, the pill and the caller's body. The
 * setters afterwards change the bubble and the pill in place, so a screen can update them without
 * rebuilding its body.
 */
#include "app/screens/setup_shell.h"

#include "app/components/quib_pill.h"
#include "app/screens/animated_bubble.h"
#include "app/screens/gesture_detector_drag.h"
#include "app/screens/theme.h"

#include <QVBoxLayout>

namespace quib {

namespace {
constexpr int kPadX = 30;
constexpr int kPadBottom = 22;
constexpr int kBubbleMaxWidth = 480;
} // namespace

SetupShell::SetupShell(WindowManager& window, Mood mood, const QString& line, QWidget* body,
                       double pillSize, QWidget* parent)
    : PeachCard(parent), bubble_(new AnimatedBubble(line)), pill_(new QuibPill(mood, pillSize)),
      body_(body)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    outer->setSpacing(0);
    outer->addWidget(GestureDetectorDrag::asStrip(window));

    // Made without a parent; the bubble, pill and body get theirs when this column joins outer at
    // the end.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kPadX, 0, kPadX, kPadBottom);
    column->setSpacing(0);
    bubble_->setMaxBubbleWidth(kBubbleMaxWidth);
    column->addWidget(bubble_);
    pill_->setHeadroom(QuibPill::fullHeadroom(pillSize));
    pill_->setSideRoom(QuibPill::fullSideRoom(pillSize));
    column->addWidget(pill_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // A null body is allowed: the stretch then takes the remaining height and keeps Quib at the
    // top.
    if (body_)
        column->addWidget(body_, 1);
    else
        column->addStretch(1);
    outer->addLayout(column, 1);
}

void SetupShell::setMood(Mood mood)
{
    pill_->setMood(mood);
}

void SetupShell::setLine(const QString& line)
{
    bubble_->setText(line);
}

// Both rooms are computed from the size, so they must be set again with it, as in the constructor.
void SetupShell::setPillSize(double size)
{
    pill_->setPillSize(size);
    pill_->setHeadroom(QuibPill::fullHeadroom(size));
    pill_->setSideRoom(QuibPill::fullSideRoom(size));
}

} // namespace quib
