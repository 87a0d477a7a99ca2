/*
 * Shows the welcome texts one at a time in a SetupShell, with page marks and a button below. The
 * page number lives in the controller: the button calls nextWelcome(), and refresh() reads the
 * step again to set the text, the mark and the button's label. The number of texts sets the number
 * of marks and the last page, so a page is added by adding its text.
 */
#include "app/screens/welcome_screen.h"

#include "app/controller/quib_controller.h"
#include "app/screens/orange_button.h"
#include "app/screens/page_marks.h"
#include "app/screens/setup_shell.h"

#include <QVBoxLayout>

#include <algorithm>

namespace quib {

namespace {
constexpr double kPillSize = 290;
}

const QStringList& WelcomeScreen::pages()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QStringList texts = {
        QStringLiteral("¡Hola! Soy Quib 👋 Voy a ser tu ayudante de escritorio."),
        QStringLiteral("Vivo en tu pantalla, en una pastillita. Me hablas o me escribes, y yo te ayudo."),
        QStringLiteral("Puedo abrir apps, poner música o vídeos, mirar tu pantalla y responder tus dudas."),
        QStringLiteral("Mi cerebro es una IA que funciona dentro de tu ordenador. Tu voz y tu pantalla "
                       "no salen de aquí."),
        QStringLiteral("Y si me das permiso, también puedo controlar apps por ti. Siempre me "
                       "preguntaré antes."),
    };
    return texts;
}

WelcomeScreen::WelcomeScreen(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // Takes the spare height above the marks, which pushes them and the button to the bottom of
    // the card.
    column->addStretch(1);
    marks_ = new PageMarks(int(pages().size()), step());
    column->addWidget(marks_, 0, Qt::AlignHCenter);
    button_ = new OrangeButton(QStringLiteral("Continuar"), [this] { c_.nextWelcome(); });
    column->addWidget(button_, 0, Qt::AlignHCenter);

    shell_ = new SetupShell(c_.window(), Mood::talking, pages()[step()], body, kPillSize);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);
    // The controller may already be on the last page when this screen is built, and the button was
    // created with "Continuar"; this corrects its label.
    refresh();
}

int WelcomeScreen::step() const
{
    // Keeps the index inside pages(): with five texts, a step of 7 gives 4 and a step of -1 gives
    // 0.
    return std::clamp(c_.welcomeStep, 0, int(pages().size()) - 1);
}

void WelcomeScreen::refresh()
{
    const int last = int(pages().size()) - 1;
    const int step = this->step();
    shell_->setMood(Mood::talking);
    shell_->setLine(pages()[step]);
    marks_->setCurrent(step);
    button_->setLabel(step == last ? QStringLiteral("¡Vamos allá!") : QStringLiteral("Continuar"));
}

} // namespace quib
