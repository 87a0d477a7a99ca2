#include "app/screens/overlay_view.h"

#include "app/components/bubble.h"
#include "app/components/bubble_text.h"
#include "app/controller/quib_controller.h"
#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/character_area.h"
#include "app/screens/consent_card.h"
#include "app/screens/input_row.h"
#include "app/screens/orange_button.h"
#include "app/screens/scrolling_text.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>

#include <utility>

#include <QVBoxLayout>
#include <algorithm>

namespace quib {

namespace {
constexpr int kMaxTextPx = 250;
constexpr int kMargin = 6;
constexpr Millis kActivationGrace{300};
} // namespace

OverlayView::OverlayView(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // The controller sizes the window; what is shown is fitted into it, never the reverse.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setSpacing(0);
    column->addStretch(1);

    consent_ = new ConsentCard([this](Consent answer) { c_.answerConsent(answer); });
    // The whole width: a card narrower than the column would be given the height of one as
    // wide as the column, and lose the bottom of its buttons.
    column->addWidget(consent_);

    bubble_ = new Bubble;
    text_ = new ScrollingText(kMaxTextPx);
    bubble_->setContent(text_);
    column->addWidget(bubble_, 0, Qt::AlignRight);

    grant_ = new OrangeButton(
        QString(), [this] { fireAndForget(c_.fixHearing()); }, false, Icon::mic);
    column->addWidget(grant_, 0, Qt::AlignRight);

    input_ = new InputRow([this](QString text) { fireAndForget(c_.submit(std::move(text))); });
    column->addWidget(input_);
    connect(input_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { c_.editWaitingRequest(text); });
    waitingNote_ = new QLabel(QStringLiteral("Lo envío en cuanto termine."));
    waitingNote_->setFont(Theme::font(12.5, 600));
    QPalette note = waitingNote_->palette();
    note.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kDarkOrange));
    waitingNote_->setPalette(note);
    // On a pill of its own: the window around it is transparent, over whatever is behind.
    waitingNote_->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 235); border-radius: 10px; "
                                               "padding: 3px 10px;"));
    column->addWidget(waitingNote_, 0, Qt::AlignLeft);
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { escape(); });
    escape_->setContext(Qt::WindowShortcut);

    character_ = new CharacterArea(CharacterArea::Actions{
        [this] { c_.toggleInput(); },
        [this] { fireAndForget(c_.dragStart()); },
        [this] { fireAndForget(c_.dragUpdate()); },
        [this] { fireAndForget(c_.dragEnd()); },
        [this] { c_.openSettings(); },
        [this] { fireAndForget(c_.powerOff()); },
        [this] { c_.holdStart(); },
        [this] { c_.holdEnd(); },
        &c_.clock(),
    });
    column->addWidget(character_, 0, Qt::AlignRight | Qt::AlignBottom);
    refresh();
    c_.overlayNeeds = [this](double width) { return neededHeight(width); };
    c_.overlayMeasuredBy = this;
}

OverlayView::~OverlayView()
{
    // A view made since then measures for itself.
    if (c_.overlayMeasuredBy == this) {
        c_.overlayNeeds = nullptr;
        c_.overlayMeasuredBy = nullptr;
    }
}

double OverlayView::neededHeight(double width) const
{
    // What was just shown must be measured: nested layouts learn of new texts only when their
    // pending layout requests run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int inner = qRound(width) - 2 * kMargin;
    int height = 2 * kMargin;
    for (QWidget* item : {static_cast<QWidget*>(consent_), static_cast<QWidget*>(grant_), static_cast<QWidget*>(input_),
                          static_cast<QWidget*>(character_)}) {
        if (!item->isVisibleTo(this))
            continue;
        // As the column lays them out: right-aligned items at their own width, if it fits.
        const QLayoutItem* placed = layout()->itemAt(layout()->indexOf(item));
        const bool aligned = placed && (placed->alignment() & Qt::AlignHorizontal_Mask);
        const int w = aligned && item->sizeHint().width() > 0 ? std::min(inner, item->sizeHint().width()) : inner;
        const int natural = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        height += std::max(natural, item->minimumHeight()); // fixed-size items tell only that
    }
    // The bubble's text scrolls in whatever room is left: it needs no more than a line of it.
    if (bubble_->isVisibleTo(this))
        height += bubble_->minimumSizeHint().height();
    return height;
}

void OverlayView::resizeEvent(QResizeEvent* event)
{
    ControllerView::resizeEvent(event);
    fitBubble();
}

void OverlayView::fitBubble()
{
    int room = height() - 2 * kMargin - character_->height();
    for (QWidget* w :
         {static_cast<QWidget*>(grant_), static_cast<QWidget*>(input_), static_cast<QWidget*>(waitingNote_)})
        if (w->isVisibleTo(this))
            room -= w->sizeHint().height();
    const QMargins chrome = bubble_->layout()->contentsMargins();
    room -= chrome.top() + chrome.bottom();
    text_->setMaxHeight(std::min(kMaxTextPx, std::max(room, 40)));
}

void OverlayView::escape()
{
    // A click shown on its own is called off, and nothing else. Otherwise Escape stops Quib
    // while it thinks or speaks (a click being shown with it), and closes the input row,
    // keeping what was typed.
    if (c_.showingClickTarget && !c_.canStop()) {
        c_.cancelClick();
        return;
    }
    if (c_.canStop())
        c_.stopTurn();
    c_.closeInput();
}

void OverlayView::keyPressEvent(QKeyEvent* event)
{
    // An Escape the shortcut did not take (a child widget claimed it first) ends up here.
    if (event->key() == Qt::Key_Escape) {
        escape();
        return;
    }
    ControllerView::keyPressEvent(event);
}

bool OverlayView::event(QEvent* event)
{
    // Sent to every visible widget of the window (activation changes reach the window alone).
    // A window manager may take the keyboard away for a moment while it brings the window to
    // the front: only a loss that lasts closes the row.
    if (event->type() == QEvent::WindowActivate) {
        closeRow_.reset();
    } else if (event->type() == QEvent::WindowDeactivate && c_.inputOpen) {
        closeRow_ = c_.clock().singleShot(kActivationGrace, [this] {
            if (!isActiveWindow())
                c_.closeInput();
        });
    }
    return ControllerView::event(event);
}

QString OverlayView::shownText(const QString& bubble, const QString& heard, bool consentPending)
{
    if (!heard.isEmpty() && !consentPending)
        return QStringLiteral("🎙  ") + heard;
    return bubble;
}

void OverlayView::refresh()
{
    const bool consent = c_.pendingConsent.has_value();
    if (consent)
        consent_->setRequest(*c_.pendingConsent);
    consent_->setVisible(consent);

    const QString text = shownText(c_.bubble, c_.heard, consent);
    text_->setText(text);
    bubble_->setVisible(!consent && !text.isEmpty());

    const QString fix = QuibController::hearingAction(c_.hearingProblem);
    grant_->setLabel(fix);
    grant_->setIconKind(c_.hearingProblem == HearingProblem::noMicrophone ||
                                c_.hearingProblem == HearingProblem::microphoneFails
                            ? Icon::mic
                            : Icon::download);
    grant_->setVisible(!consent && !fix.isEmpty());

    const bool input = c_.inputOpen && !consent;
    input_->setVisible(input);
    if (input)
        input_->field()->setFocus(Qt::OtherFocusReason);
    // A request typed during a turn stays in the field until the turn ends and sends it.
    QLineEdit* field = input_->field();
    if (c_.waitingRequest && field->text().isEmpty())
        field->setText(*c_.waitingRequest);
    else if (!c_.waitingRequest && shownWaiting_ && field->text().trimmed() == *shownWaiting_)
        field->clear();
    shownWaiting_ = c_.waitingRequest;
    waitingNote_->setVisible(input && c_.waitingRequest.has_value());
    escape_->setEnabled(c_.canStop());

    fitBubble();
    character_->setMood(c_.mood);
    character_->setHoldToTalk(c_.settings.holdToTalk);
    character_->setListenPaused(!c_.settings.listen);
    if (appearSeen_ != c_.appearCount) {
        appearSeen_ = c_.appearCount;
        character_->playEntrance();
    }
}

} // namespace quib
