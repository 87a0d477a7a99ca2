/*
 * Mirrors the controller's state in a column of widgets that stands on the bottom edge. Input goes
 * the other way: the widgets' callbacks only call the controller, and refresh() reads the result
 * back. refresh() first settles which parts are visible, then calls fitBubble(), which divides the
 * height among them; a resize repeats only that last step. Two members remember what was last
 * seen, shownWaiting_ for the text field and appearSeen_ for the entrance.
 */
#include "app/screens/overlay_view.h"

#include "app/components/bubble.h"
#include "app/components/bubble_text.h"
#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/character_area.h"
#include "app/screens/consent_card.h"
#include "app/screens/input_row.h"
#include "app/screens/orange_button.h"
#include "app/screens/scrolling_text.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>

#include <algorithm>
#include <QVBoxLayout>

namespace quib {

namespace {
constexpr int kMaxTextPx = 250;
constexpr int kMargin = 6;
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
    // The stretch takes the spare height at the top, so hiding a widget lets those above it move
    // down while the character stays at the bottom.
    column->addStretch(1);

    consent_ = new ConsentCard([this](Consent answer) { c_.answerConsent(answer); });
    column->addWidget(consent_, 0, Qt::AlignRight);

    bubble_ = new Bubble;
    text_ = new ScrollingText(kMaxTextPx);
    bubble_->setContent(text_);
    column->addWidget(bubble_, 0, Qt::AlignRight);

    grant_ = new OrangeButton(
        QString(), [this] { fireAndForget(c_.fixHearing()); }, false, Icon::mic);
    column->addWidget(grant_, 0, Qt::AlignRight);

    input_ = new InputRow([this](QString text) { fireAndForget(c_.submit(std::move(text))); });
    column->addWidget(input_);
    // textEdited is sent for the user's typing only, not for setText() or clear(), so the changes
    // refresh() makes to the field do not come back as edits of the waiting request.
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
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { c_.stopTurn(); });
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
    // Needs all the widgets above, the character included, because refresh() and fitBubble() use
    // them without checks.
    refresh();
}

void OverlayView::resizeEvent(QResizeEvent* event)
{
    ControllerView::resizeEvent(event);
    fitBubble();
}

// Gives the text what remains after the margins, the character, the visible rows and the bubble's
// own padding. With a height of 400, a character of 180, an input row of 50 and a padding of 20 in
// all, that is 400 - 12 - 180 - 50 - 20 = 138. The result stays between 40 and kMaxTextPx, even if
// the window is too low for 40.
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

QString OverlayView::shownText(const QString& bubble, const QString& heard, bool consentPending)
{
    if (!heard.isEmpty() && !consentPending)
        return QStringLiteral("🎙  ") + heard;
    return bubble;
}

void OverlayView::refresh()
{
    // A pending consent takes over: the bubble, the grant button and the input row are all hidden
    // while it lasts.
    const bool consent = c_.pendingConsent.has_value();
    if (consent)
        consent_->setRequest(*c_.pendingConsent);
    consent_->setVisible(consent);

    const QString text = shownText(c_.bubble, c_.heard, consent);
    text_->setText(text);
    bubble_->setVisible(!consent && !text.isEmpty());

    // An empty label means there is nothing to fix and hides the button.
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
    // The waiting text is put only into an empty field, so it never overwrites what is being
    // typed. Once the request is gone, the field is cleared only if it still holds that request,
    // apart from spaces around it. For example, after "hola" has been waiting, "hola " is cleared
    // but "hola Quib" stays.
    if (c_.waitingRequest && field->text().isEmpty())
        field->setText(*c_.waitingRequest);
    else if (!c_.waitingRequest && shownWaiting_ && field->text().trimmed() == *shownWaiting_)
        field->clear();
    // Updated after the comparison above, which needs the value from the previous refresh.
    shownWaiting_ = c_.waitingRequest;
    waitingNote_->setVisible(input && c_.waitingRequest.has_value());
    escape_->setEnabled(c_.canStop());

    // Comes after the visibility and label changes, since the room for the text depends on them.
    fitBubble();
    character_->setMood(c_.mood);
    character_->setHoldToTalk(c_.settings.holdToTalk);
    character_->setListenPaused(!c_.settings.listen);
    // appearSeen_ starts empty and so differs from any count: the first refresh plays the
    // entrance, and later ones do so only when the count has changed.
    if (appearSeen_ != c_.appearCount) {
        appearSeen_ = c_.appearCount;
        character_->playEntrance();
    }
}

} // namespace quib
