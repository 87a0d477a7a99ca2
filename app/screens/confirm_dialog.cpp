/*
 * Asks one yes-or-no question on top of a page, which it covers and follows in size. It is built
 * hidden and shown by open(); the buttons, Escape and a press outside the box all end in finish(),
 * which emits accepted or rejected once and then schedules deletion. Each question therefore needs
 * a new dialog, and pointers to it must not be used after the answer.
 */
#include "app/screens/confirm_dialog.h"

#include "app/screens/orange_button.h"
#include "app/screens/rounded_card.h"
#include "app/screens/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quib {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text,
                             const QString& confirmLabel, QWidget* page)
    : QWidget(page)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(48, 0, 48, 0);
    auto* card = new RoundedCard(24);
    box_ = card;
    // Without this, a press on the box would travel up to mousePressEvent() and cancel the dialog.
    card->setAttribute(Qt::WA_NoMousePropagation);
    card->setMinimumWidth(440);
    card->setMaximumWidth(480);
    card->setBorder(Theme::orange(0.25), 1.5);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(26, 24, 26, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setWordWrap(true);
    heading->setFont(Theme::font(19, 800));
    column->addWidget(heading);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    body->setFont(Theme::font(14, 400));
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    column->addLayout(buttons);
    cancel_ = new OrangeButton(QStringLiteral("Cancelar"), [this] { finish(false); }, true);
    confirm_ = new OrangeButton(confirmLabel, [this] { finish(true); });
    // Lined up by their pills: the right margin matches the left one.
    OrangeButton::addLinedUp(*buttons, cancel_);
    OrangeButton::addLinedUp(*buttons, confirm_);
    centre->addWidget(card, 0, Qt::AlignCenter);
    // The page must not be null: it is used here, and open() relies on it as the parent.
    page->installEventFilter(this);
    hide();
}

void ConfirmDialog::open()
{
    // The dialog is sized by hand and raised above its sibling widgets; focus then brings Escape
    // to keyPressEvent().
    setGeometry(parentWidget()->rect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed, so the page still handles it.
    return QWidget::eventFilter(watched, event);
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(42, 26, 14, 90));
    // The page behind is a card inset from the window's edges; dim just the card.
    p.drawRoundedRect(QRectF(rect()).adjusted(18, 18, -18, -18), 30, 30);
}

void ConfirmDialog::mousePressEvent(QMouseEvent*)
{
    // A press reaching the dialog itself landed on the barrier, outside the box.
    finish(false);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(false);
    else
        QWidget::keyPressEvent(event);
}

void ConfirmDialog::finish(bool accepted)
{
    // The object lives on until deletion is carried out, so a second press or key in between must
    // not emit another answer.
    if (finished_)
        return;
    finished_ = true;
    // Hidden first, so that receivers of the signal find the page uncovered.
    hide();
    if (accepted)
        emit this->accepted();
    else
        emit rejected();
    // Deletion waits for the event loop because this can run inside a callback of one of the
    // dialog's own buttons.
    deleteLater();
}

} // namespace quib
