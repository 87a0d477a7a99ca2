/*
 * Explains the global keys and fits the hint below them to the desktop session. The constructor
 * begins with the general hint and launches showSession(), which waits for the session's data and
 * replaces the hint only on Wayland.
 */
#include "app/screens/settings/shortcuts_section.h"

#include "app/platform/fire_and_forget.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/native.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

namespace {

const QString kOwnKeys = QStringLiteral("También puedes asignar tus propias teclas en los atajos de tu escritorio a "
                                        "«velmora-quib --wake» y «velmora-quib --toggle».");
// Built from kOwnKeys, so it must stay below it: the constants of one file are initialised in
// their order of appearance.
const QString kDesktopAsks = QStringLiteral("Tu escritorio te preguntará si Quib puede usar estas teclas, y en sus "
                                            "ajustes de atajos de teclado puedes cambiarlas. ") + kOwnKeys;
const QString kNoKeysHere = QStringLiteral(
    "Tu escritorio no ha dejado que Quib reserve estas teclas, así que aquí no funcionan. Créalas "
    "tú en los ajustes de teclado de tu escritorio, en los atajos personalizados: Super+Mayús+O con la "
    "orden «velmora-quib --wake» y Super+Alt+O con «velmora-quib --toggle».");

} // namespace

ShortcutsSection::ShortcutsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Atajos"), controller)
{
    body()->addWidget(settings_rows::textLabel(QStringLiteral("Super+Mayús+O   Despertarme / empezar a escuchar\n"
                                                              "Super+Alt+O   Encender o apagar a Quib del todo"),
                                               14, 500));
    hint_ = settings_rows::textLabel(kOwnKeys, 12.5, 400, true);
    body()->addWidget(hint_);
    // Comes after hint_ is set, since the task starts running at once and writes to it.
    fireAndForget(showSession(QPointer(this)));
}

QString ShortcutsSection::hint() const
{
    return hint_->text();
}

QCoro::Task<> ShortcutsSection::showSession(QPointer<ShortcutsSection> self)
{
    const std::optional<DesktopSession> session = co_await Native::desktopSession();
    // The section may be gone after the wait. An unknown session or one without Wayland keeps the
    // general hint.
    if (!self || !session || !session->wayland)
        co_return;
    self->hint_->setText(session->globalShortcuts ? kDesktopAsks : kNoKeysHere);
}

} // namespace quib
