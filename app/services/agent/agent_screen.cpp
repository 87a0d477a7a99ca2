// Actions inside other applications: reading the screen, clicking, typing, keys. Each one
// passes the consent check for its own verb first, and input goes only to the window of the
// application the user allowed, brought back in front for it. The screen text goes to the
// model as outside text.
#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/agent/click_target.h"
#include "app/services/agent/input_failure_text.h"
#include "app/services/agent/outside_text.h"
#include "app/services/agent/typing_steps.h"
#include "app/services/native.h"
#include "app/services/settings.h"

namespace quib {

namespace {

constexpr Millis kAfterClickWait{700};
constexpr qsizetype kMaxScreenChars = 2500;
// Questions for one step while the user keeps switching applications under it.
constexpr int kMaxAsks = 3;

const QString kWholeScreen = QStringLiteral("tu pantalla");

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString guillemets(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString windowGone(const QString& app)
{
    return QStringLiteral("No veo la ventana de ") + guillemets(app) +
           QStringLiteral(": pide al usuario que la abra o la traiga a la vista.");
}

// Where the application's window is known, what is looked for is only ever in it.
QString notSeen(const QString& target, const QString& app, qint64 window)
{
    if (!window)
        return QStringLiteral("No vi ") + quoted(target) + QStringLiteral(" en la pantalla.");
    return QStringLiteral("No veo ") + quoted(target) + QStringLiteral(" en ") + guillemets(app) + QLatin1Char('.');
}

bool isYes(Consent answer)
{
    return answer == Consent::once || answer == Consent::always;
}

} // namespace

QString Agent::_carry(OutsideText text)
{
    outsideTextSeen = true;
    return std::move(text.result);
}

QCoro::Task<Agent::FrontWindow> Agent::_frontWindow()
{
    const std::optional<AppWindow> last = co_await Native::lastAppWindow();
    FrontWindow front{kWholeScreen, 0};
    if (last) {
        front.window = last->window;
        if (last->name && !last->name->isEmpty())
            front.app = *last->name;
    }
    co_return front;
}

QCoro::Task<QString> Agent::_frontApp()
{
    const FrontWindow front = co_await _frontWindow();
    co_return front.app;
}

QCoro::Task<bool> Agent::_allowed(QString app, QString verb)
{
    const Decision decision = co_await _decide(app, verb, std::nullopt);
    co_return decision.allowed;
}

QCoro::Task<Agent::Decision> Agent::_decide(QString app, QString verb, std::optional<QString> shown)
{
    const QString stored = settings_.consents.decision(app, verb);
    if (stored == ConsentLedger::kNever)
        co_return Decision{false, false};
    // The model may be following text it read on the screen rather than the user.
    if (shown && outsideTextSeen) {
        const Consent answer = co_await controller_.confirmStep(app, verb, *shown);
        co_return Decision{isYes(answer), true};
    }
    if (stored == ConsentLedger::kAlways || allowedOnce.contains({app, verb}))
        co_return Decision{true, false};

    const Consent answer = co_await controller_.askConsent(app, verb);
    switch (answer) {
    case Consent::once:
        allowedOnce.insert({app, verb});
        break;
    case Consent::always:
        // The whole screen stands for whatever window is in front: never for good.
        if (app == kWholeScreen)
            allowedOnce.insert({app, verb});
        else
            settings_.update([this, &app, &verb] { settings_.consents.set(app, verb, ConsentLedger::kAlways); });
        break;
    case Consent::no:
        break;
    case Consent::never:
        settings_.update([this, &app, &verb] { settings_.consents.set(app, verb, ConsentLedger::kNever); });
        break;
    }
    co_return Decision{isYes(answer), true};
}

QCoro::Task<Agent::Grant> Agent::_grant(QString verb, std::optional<QString> shown, bool needsWindow)
{
    FrontWindow front = co_await _frontWindow();
    // A question about "tu pantalla" would name no application, and nothing could be sent.
    if (needsWindow && !front.window)
        co_return Grant{front, false, true};
    for (int asks = 1;; ++asks) {
        const Decision decision = co_await _decide(front.app, verb, shown);
        if (!decision.allowed || !decision.asked)
            co_return Grant{front, decision.allowed};
        // The answer was about the application the question named, not whatever came to the
        // front while it was open.
        const FrontWindow now = co_await _frontWindow();
        if (now.app == front.app)
            co_return Grant{now, true};
        front = now;
        if (asks == kMaxAsks)
            co_return Grant{front, false};
    }
}

QCoro::Task<QString> Agent::_askWhichApp(QString verb)
{
    const QString wanted =
        verb == QLatin1String("escribir") ? QStringLiteral("escriba") : QStringLiteral("use el teclado");
    co_await controller_.say(QStringLiteral("¿En qué aplicación quieres que ") + wanted +
                             QStringLiteral("? Tócala o ábrela y vuelve a pedírmelo."));
    co_return QStringLiteral("No sé en qué aplicación ") + verb +
        QStringLiteral(": ya he preguntado al usuario cuál es; espera a que lo diga.");
}

QCoro::Task<QString> Agent::_bringBack(FrontWindow front, QString verb)
{
    if (!front.window)
        co_return QStringLiteral("No sé en qué ventana ") + verb +
            QStringLiteral(": pide al usuario que abra o toque antes la app.");
    _checkStopped();
    const AppFocus back = co_await Native::focusApp(front.window);
    _checkStopped(); // input follows at once
    if (back == AppFocus::userRaises) {
        if (co_await _waitForUserToBring(front))
            co_return QString();
        co_return guillemets(front.app) + QStringLiteral(" no vino delante a tiempo: no hice nada en ella.");
    }
    if (back != AppFocus::front)
        co_return QStringLiteral("No pude volver a ") + guillemets(front.app) + QStringLiteral(" para ") + verb +
            QLatin1Char('.');
    co_return QString();
}

QCoro::Task<bool> Agent::_confirmed(QString verb, QString target)
{
    if (!outsideTextSeen)
        co_return true;
    const Consent answer = co_await controller_.confirmStep(target, verb, QString());
    co_return isYes(answer);
}

QCoro::Task<QString> Agent::_look()
{
    const QString verb = QStringLiteral("ver");
    const Grant grant = co_await _grant(verb, std::nullopt);
    if (!grant.allowed)
        co_return QStringLiteral("El usuario no permite ver ") + quoted(grant.front.app) + QLatin1Char('.');
    // Only that application's window is read: in front, so no other one covers part of it.
    if (grant.front.window) {
        const QString away = co_await _bringBack(grant.front, verb);
        if (!away.isEmpty())
            co_return away;
    }

    const std::optional<OcrResult> screen = co_await _readScreen(ScreenTextUse::Telling, grant.front.window);
    if (!screen)
        co_return QStringLiteral(
            "No tengo permiso de Grabación de pantalla. Dile al usuario que lo active en Ajustes.");
    if (screen->windowGone)
        co_return windowGone(grant.front.app);
    const bool fromTree = screen->source == ScreenTextSource::AccessibilityTree;
    co_return _carry(screenTextResult(grant.front.app, screen->text(), kMaxScreenChars, fromTree));
}

QCoro::Task<QString> Agent::_clickText(QString target)
{
    const QString verb = QStringLiteral("tocar");
    const QString shown = QStringLiteral("Donde pone: ") + guillemets(target);
    const Grant grant = co_await _grant(verb, shown);
    if (!grant.allowed)
        co_return QStringLiteral("El usuario no permite tocar ") + quoted(grant.front.app) + QLatin1Char('.');
    // Read with the application in front, so the click lands where its text was seen.
    if (grant.front.window) {
        const QString away = co_await _bringBack(grant.front, verb);
        if (!away.isEmpty())
            co_return away;
    }

    std::optional<OcrResult> screen = co_await _readScreen(ScreenTextUse::Pressing, grant.front.window);
    if (!screen)
        co_return QStringLiteral("Sin permiso de Grabación de pantalla.");
    if (screen->windowGone)
        co_return windowGone(grant.front.app);

    std::optional<ClickTarget> aim = findClickTarget(screen->lines, target);
    if (!aim)
        co_return notSeen(target, grant.front.app, grant.front.window);

    if (!aim->line->placed) {
        // The window's place is unknown (Wayland): no frame can be shown on the target, and no
        // pointer can reach it; the host presses it by its own action, which needs neither.
        _checkStopped();
        InputAction press{InputAction::Kind::click};
        press.x = aim->x;
        press.y = aim->line->y + aim->line->h / 2;
        press.window = grant.front.window;
        press.placed = false;
        const InputResult pressed = co_await _send(press); // no desktop input asked for: none is used
        if (pressed.delivered) {
            co_await _pause(kAfterClickWait);
            co_return _carry(clickedLineResult(aim->line->t, ClickWay::TreeAction));
        }
        // Not pressable by name there: read the screen to point at it, as with no tree.
        _checkStopped();
        screen = co_await _readScreen(ScreenTextUse::Pointing, grant.front.window);
        if (!screen)
            co_return QStringLiteral("Sin permiso de Grabación de pantalla.");
        if (screen->windowGone)
            co_return windowGone(grant.front.app);
        aim = findClickTarget(screen->lines, target);
        if (!aim || !aim->line->placed)
            co_return notSeen(target, grant.front.app, grant.front.window);
    }

    // The frame sits on the matched words, the click goes to their middle.
    const QRectF box(aim->x - aim->w / 2, aim->line->y, aim->w, aim->line->h);
    const bool go = co_await controller_.showClickTarget(box);
    if (!go)
        co_return QStringLiteral("El usuario canceló el clic.");
    // The user may have switched windows while the target was shown.
    if (grant.front.window) {
        const QString away = co_await _bringBack(grant.front, verb);
        if (!away.isEmpty())
            co_return away;
    }
    // The host clicks only inside that window, and only where nothing else lies over it.
    InputAction click{InputAction::Kind::click};
    click.x = box.center().x();
    click.y = box.center().y();
    click.window = grant.front.window;
    const InputResult clicked = co_await _withInput(click);
    if (clicked.reason == QLatin1String("OTHER_WINDOW"))
        co_return notSeen(target, grant.front.app, grant.front.window);
    if (!clicked.delivered)
        co_return inputFailureText(InputAct::Click, clicked.reason);
    co_await _pause(kAfterClickWait); // let the application react before the next action
    ClickWay way = ClickWay::Unsaid;
    if (clicked.way == QLatin1String("tree"))
        way = ClickWay::TreeAction;
    else if (clicked.way == QLatin1String("pointer"))
        way = screen->source == ScreenTextSource::AccessibilityTree ? ClickWay::PointerOnTree
                                                                    : ClickWay::PointerOnRecognized;
    co_return _carry(clickedLineResult(aim->line->t, way));
}

QCoro::Task<QString> Agent::_typeText(QString text)
{
    const QString verb = QStringLiteral("escribir");
    const QString shown = QStringLiteral("Texto: ") + guillemets(text);
    const Grant grant = co_await _grant(verb, shown, true);
    if (grant.noWindow)
        co_return co_await _askWhichApp(verb);
    if (!grant.allowed)
        co_return QStringLiteral("El usuario no permite escribir ahí.");
    // A line break is the Return key (in a terminal it runs what was typed), a tab the Tab
    // key: those need the keyboard's consent as well, or nothing is typed.
    if (typingPressesKeys(text)) {
        const QString keysVerb = QStringLiteral("usar el teclado");
        const QString keysShown = QStringLiteral("Teclas Intro o Tabulador del texto: ") + guillemets(text);
        const Decision keys = co_await _decide(grant.front.app, keysVerb, keysShown);
        if (!keys.allowed)
            co_return QStringLiteral("El usuario no permite usar el teclado ahí, y el texto lleva saltos de "
                                     "línea o tabuladores: no escribí nada.");
    }
    const QString away = co_await _bringBack(grant.front, verb);
    if (!away.isEmpty())
        co_return away;
    bool byTree = false, byKeys = false;
    for (const TypingStep& step : typingSteps(text)) {
        _checkStopped(); // nothing more of it once the turn is stopped
        InputAction action{step.key.isEmpty() ? InputAction::Kind::text : InputAction::Kind::key};
        action.text = step.key.isEmpty() ? step.text : step.key;
        const InputResult done = co_await _withInput(action);
        if (!done.delivered)
            co_return inputFailureText(InputAct::Type, done.reason);
        byTree = byTree || done.way == QLatin1String("tree");
        byKeys = byKeys || (step.key.isEmpty() && done.way == QLatin1String("keys"));
    }
    if (byTree && !byKeys)
        co_return QStringLiteral("Texto escrito en el campo por el árbol de accesibilidad.");
    if (byKeys && !byTree)
        co_return QStringLiteral("Texto escrito con el teclado.");
    co_return QStringLiteral("Texto escrito.");
}

QCoro::Task<QString> Agent::_pressKey(QString combo)
{
    const QString verb = QStringLiteral("usar el teclado");
    const QString shown = QStringLiteral("Tecla: ") + combo;
    const Grant grant = co_await _grant(verb, shown, true);
    if (grant.noWindow)
        co_return co_await _askWhichApp(verb);
    if (!grant.allowed)
        co_return QStringLiteral("El usuario no permite usar el teclado ahí.");

    QStringList pieces = combo.toLower().split(QLatin1Char('+'));
    for (QString& piece : pieces)
        piece = piece.trimmed();
    const QString key = pieces.takeLast();
    const QString away = co_await _bringBack(grant.front, verb);
    if (!away.isEmpty())
        co_return away;
    InputAction press{InputAction::Kind::key};
    press.text = key;
    press.mods = pieces;
    const InputResult pressed = co_await _withInput(press);
    if (!pressed.delivered)
        co_return inputFailureText(InputAct::Key, pressed.reason);
    co_return QStringLiteral("Tecla pulsada.");
}

QString Agent::_norm(const QString& text)
{
    return normalizeWithSource(text).text;
}

} // namespace quib
