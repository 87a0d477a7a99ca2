/*
 * Builds the bubble's widgets once, in the constructor, and refills them for each request:
 * setRequest changes texts and visibility and creates nothing. Until its first call the labels are
 * empty. One loop fills buttons_ and answers_ together and setRequest reads both by the same
 * index, so a change to one list must be made to the other.
 */
#include "app/screens/consent_card.h"

#include "app/controller/consent.h"
#include "app/screens/orange_button.h"
#include "app/screens/theme.h"
#include "app/screens/wrap_layout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

ConsentCard::ConsentCard(std::function<void(Consent)> onAnswer, QWidget* parent) : Bubble(parent)
{
    // The labels are made without a parent: the column is installed on content, so adding a label
    // to it makes content its owner.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    question_ = new QLabel;
    question_->setWordWrap(true);
    question_->setTextFormat(Qt::PlainText);   // the target may be text from anywhere
    question_->setFont(Theme::font(15.5, 700));
    column->addWidget(question_);
    // What is about to happen, set apart so that it reads as the thing being allowed.
    detail_ = new QLabel;
    detail_->setWordWrap(true);
    // Qt's default guesses the format, and a detail that looks like HTML would be rendered instead
    // of shown as written.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(Theme::font(14, 500));
    detail_->setMargin(6);
    // A label does not fill its background by default; without this the Window colour set below
    // would not show.
    detail_->setAutoFillBackground(true);
    QPalette boxed = detail_->palette();
    boxed.setColor(QPalette::Window, QColor::fromRgba(Theme::kCardBottom));
    boxed.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kInk));
    detail_->setPalette(boxed);
    column->addWidget(detail_);
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setFont(Theme::font(12.5, 400));
    QPalette muted = note_->palette();
    muted.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
    note_->setPalette(muted);
    column->addWidget(note_);
    column->addSpacing(4);

    auto* answers = new QWidget;
    auto* wrap = new WrapLayout(answers, 0, -8);
    const struct {
        const char* label;
        Consent consent;
        bool outlined;
    } choices[] = {{"Sí, esta vez", Consent::once, false},
                   {"Sí, siempre", Consent::always, false},
                   {"No ahora", Consent::no, true},
                   {"Nunca", Consent::never, true}};
    for (const auto& choice : choices) {
        // consent is copied into the callback, as choices is gone once the constructor returns.
        auto* button = new OrangeButton(QString::fromUtf8(choice.label),
                                        [onAnswer, consent = choice.consent] { onAnswer(consent); },
                                        choice.outlined);
        button->setFont(Theme::font(14, 700));
        wrap->addWidget(button);
        buttons_.push_back(button);
        answers_.push_back(choice.consent);
    }
    // The buttons' glow margins space them apart; a negative line gap keeps rows close.
    column->addWidget(answers);
    setContent(content);
}

QString ConsentCard::question(const ConsentRequest& request)
{
    return QStringLiteral("¿Me das permiso para ") + request.verb + QStringLiteral(" «")
        + request.target + QStringLiteral("»?");
}

void ConsentCard::setRequest(const ConsentRequest& request)
{
    const bool confirmation = request.kind == ConsentKind::confirmation;
    question_->setText(question(request));
    QString detail = request.detail;
    // Counted in UTF-16 units: 280 pass untouched, 281 become the first 280 plus the ellipsis.
    if (detail.size() > kMaxDetailChars)
        detail = detail.left(kMaxDetailChars) + QChar(0x2026);
    detail_->setText(detail);
    // An empty detail would still show as a coloured strip, because of its margin and fill;
    // hidden, it takes no room in the column.
    detail_->setVisible(!detail.isEmpty());
    // What was read may be the screen or the names of files: both written by others.
    note_->setText(confirmation ? QStringLiteral("Te lo pregunto otra vez porque acabo de leer algo que "
                                                 "no has escrito tú. También puedes decírmelo con la voz.")
                                : QStringLiteral("También puedes decírmelo con la voz."));
    // A confirmation is for this step only: nothing to keep for good.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const bool forGood = answers_[i] == Consent::always || answers_[i] == Consent::never;
        // Set in both directions, so a standing question that follows a confirmation gets "Sí,
        // siempre" and "Nunca" back.
        buttons_[i]->setVisible(!confirmation || !forGood);
    }
}

} // namespace quib
