// The desktop's own questions (Wayland's portals): the user hears what is coming before the
// desktop asks, and what to change when its answer leaves Quib without what it needs. Where
// the desktop lets no program raise another's window, the user is asked to bring it forward.
#include "app/services/agent/agent.h"

#include "app/services/agent/agent_controller.h"
#include "app/services/gnome_desktop.h"
#include "app/services/native.h"

namespace quib {

namespace {

// How long the user has to bring an application forward, and how often Quib looks.
constexpr Millis kBringLimit{20000};
constexpr Millis kBringPoll{500};

QString screenQuestion()
{
    if (isGnomeDesktop())
        return QStringLiteral("GNOME te va a preguntar una vez si me dejas ver la pantalla: pulsa «Permitir». "
                              "No volverá a preguntarlo.");
    return QStringLiteral("Tu escritorio te va a preguntar si me dejas ver la pantalla: acéptalo para que pueda "
                          "mirar.");
}

QString inputQuestion()
{
    if (isGnomeDesktop())
        return QStringLiteral("GNOME te va a preguntar si me dejas usar el teclado y el ratón: activa «Permitir la "
                              "interacción remota» y pulsa «Compartir».");
    return QStringLiteral("Tu escritorio te va a preguntar si me dejas usar el teclado y el ratón: acéptalo para "
                          "que pueda seguir.");
}

QString noDevicesGiven()
{
    if (isGnomeDesktop())
        return QStringLiteral("GNOME no me ha dado el teclado ni el ratón: «Permitir la interacción remota» estaba "
                              "apagado. Te lo volveré a preguntar la próxima vez que haga falta; actívalo antes de "
                              "pulsar «Compartir».");
    return QStringLiteral("Tu escritorio no me ha dado el teclado ni el ratón. Te lo volveré a preguntar la próxima "
                          "vez que haga falta; en su aviso, permite el control del teclado y del ratón.");
}

} // namespace

QCoro::Task<std::optional<OcrResult>> Agent::_readScreen(ScreenTextUse use, qint64 window)
{
    if (!screenQuestionTold_) {
        const std::optional<OcrResult> held = co_await Native::ocrScreen(use, window, true);
        if (!held || !held->notAsked)
            co_return held;
        // Once a run is enough: the desktop keeps the answer, whichever it was.
        screenQuestionTold_ = true;
        _checkStopped();
        co_await controller_.say(screenQuestion());
        _checkStopped();
    }
    co_return co_await Native::ocrScreen(use, window);
}

QCoro::Task<InputResult> Agent::_send(InputAction action)
{
    switch (action.kind) {
    case InputAction::Kind::click:
        co_return co_await Native::click(action.x, action.y, action.window, action.placed);
    case InputAction::Kind::text:
        co_return co_await Native::typeText(action.text);
    case InputAction::Kind::key:
        break;
    }
    co_return co_await Native::pressKey(action.text, action.mods);
}

QCoro::Task<InputResult> Agent::_withInput(InputAction action)
{
    const InputResult first = co_await _send(action);
    if (first.delivered || first.reason != QLatin1String("NOT_ASKED"))
        co_return first;
    _checkStopped();
    co_await controller_.say(inputQuestion());
    _checkStopped();
    const InputResult access = co_await Native::requestInputAccess();
    _checkStopped();
    if (!access.delivered) {
        if (access.reason == QLatin1String("NO_DEVICES"))
            co_await controller_.say(noDevicesGiven());
        co_return access;
    }
    co_return co_await _send(action);
}

QCoro::Task<bool> Agent::_waitForUserToBring(FrontWindow front)
{
    co_await controller_.say(QStringLiteral("Pon «") + front.app + QStringLiteral("» delante, tocándola, y sigo."));
    for (Millis waited{0}; waited < kBringLimit; waited += kBringPoll) {
        co_await _pause(kBringPoll);
        if (co_await Native::focusApp(front.window) == AppFocus::front)
            co_return true;
    }
    co_return false;
}

} // namespace quib
