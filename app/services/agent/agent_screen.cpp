// Actions inside other applications: reading the screen, clicking, typing, keys. Each one
// passes the consent check first; the screen text goes to the model, so nothing here may act
// in an application the user has not allowed.
#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/agent/click_target.h"
#include "app/services/native.h"
#include "app/services/settings.h"

namespace quib {

namespace {

constexpr Millis kAfterClickWait{700};
constexpr qsizetype kMaxScreenChars = 2500;

const QString kAlways = QStringLiteral("always");
const QString kNever = QStringLiteral("never");

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QCoro::Task<QString> Agent::_frontApp()
{
    const std::optional<QString> app = co_await Native::lastApp();
    if (!app || app->isEmpty())
        co_return QStringLiteral("tu pantalla");
    co_return *app;
}

QCoro::Task<bool> Agent::_allowed(QString app, QString verb)
{
    const QString stored = settings_.consents.value(app);
    if (stored == kNever)
        co_return false;
    if (stored == kAlways || allowedOnce.contains(app))
        co_return true;

    const Consent answer = co_await controller_.askConsent(app, verb);
    switch (answer) {
    case Consent::once:
        allowedOnce.insert(app);
        co_return true;
    case Consent::always:
        settings_.update([this, &app] { settings_.consents.insert(app, kAlways); });
        co_return true;
    case Consent::no:
        co_return false;
    case Consent::never:
        settings_.update([this, &app] { settings_.consents.insert(app, kNever); });
        co_return false;
    }
    co_return false;
}

QCoro::Task<QString> Agent::_look()
{
    const QString app = co_await _frontApp();
    const QString verb = QStringLiteral("ver");
    const bool allowed = co_await _allowed(app, verb);
    if (!allowed)
        co_return QStringLiteral("El usuario no permite ver ") + quoted(app) + QLatin1Char('.');

    const std::optional<OcrResult> screen = co_await Native::ocrScreen();
    if (!screen)
        co_return QStringLiteral("No tengo permiso de Grabación de pantalla. Dile al usuario que lo active en Ajustes.");
    QString text = screen->text();
    if (text.size() > kMaxScreenChars)
        text = text.left(kMaxScreenChars) + QChar(0x2026);
    if (text.isEmpty())
        text = QStringLiteral("(no se leyó texto)");
    co_return QStringLiteral("PANTALLA (app: ") + app + QStringLiteral("). Texto leído:\n") + text;
}

QCoro::Task<QString> Agent::_clickText(QString target)
{
    const QString app = co_await _frontApp();
    const QString verb = QStringLiteral("tocar");
    const bool allowed = co_await _allowed(app, verb);
    if (!allowed)
        co_return QStringLiteral("El usuario no permite tocar ") + quoted(app) + QLatin1Char('.');

    const std::optional<OcrResult> screen = co_await Native::ocrScreen();
    if (!screen)
        co_return QStringLiteral("Sin permiso de Grabación de pantalla.");

    const std::optional<ClickTarget> aim = findClickTarget(screen->lines, target);
    if (!aim)
        co_return QStringLiteral("No vi ") + quoted(target) + QStringLiteral(" en la pantalla.");

    const bool clicked = co_await Native::click(aim->x, aim->y);
    co_await clock_.sleep(kAfterClickWait);  // let the application react before the next action
    if (!clicked)
        co_return QStringLiteral("No pude hacer clic: falta el permiso de Accesibilidad.");
    co_return QStringLiteral("Pulsé ") + quoted(aim->line->t) + QLatin1Char('.');
}

QCoro::Task<QString> Agent::_typeText(QString text)
{
    const QString app = co_await _frontApp();
    const QString verb = QStringLiteral("escribir");
    const bool allowed = co_await _allowed(app, verb);
    if (!allowed)
        co_return QStringLiteral("El usuario no permite escribir ahí.");
    const bool typed = co_await Native::typeText(text);
    if (!typed)
        co_return QStringLiteral("Falta el permiso de Accesibilidad.");
    co_return QStringLiteral("Texto escrito.");
}

QCoro::Task<QString> Agent::_pressKey(QString combo)
{
    const QString app = co_await _frontApp();
    const QString verb = QStringLiteral("usar el teclado");
    const bool allowed = co_await _allowed(app, verb);
    if (!allowed)
        co_return QStringLiteral("El usuario no permite usar el teclado ahí.");

    QStringList pieces = combo.toLower().split(QLatin1Char('+'));
    for (QString& piece : pieces)
        piece = piece.trimmed();
    const QString key = pieces.takeLast();
    const bool pressed = co_await Native::pressKey(key, pieces);
    if (!pressed)
        co_return QStringLiteral("No pude pulsar esa tecla (¿permiso de Accesibilidad?).");
    co_return QStringLiteral("Tecla pulsada.");
}

QString Agent::_norm(const QString& text)
{
    return normalizeWithSource(text).text;
}

} // namespace quib
