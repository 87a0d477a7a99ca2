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
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    question_ = new QLabel;
    question_->setWordWrap(true);
    question_->setFont(Theme::font(15.5, 700));
    column->addWidget(question_);
    auto* note = new QLabel(QStringLiteral("También puedes decírmelo con la voz."));
    note->setFont(Theme::font(12.5, 400));
    QPalette muted = note->palette();
    muted.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
    note->setPalette(muted);
    column->addWidget(note);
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
        auto* button = new OrangeButton(QString::fromUtf8(choice.label),
                                        [onAnswer, consent = choice.consent] { onAnswer(consent); },
                                        choice.outlined);
        button->setFont(Theme::font(14, 700));
        wrap->addWidget(button);
        buttons_.push_back(button);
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
    question_->setText(question(request));
}

} // namespace quib
