/*
 * Tells the user which keys wake Quib and switch it on or off, and adapts that advice to the
 * desktop session. The constructor shows a general hint and starts showSession(), which replaces
 * the hint where the session calls for it and reveals the switch if GNOME's settings can be read.
 * The switch runs setGnomeKeys(), which creates or removes the keys. Both coroutines can outlast
 * the section, so they hold it in a QPointer and test that after waiting, before they touch it.
 */
#include "app/screens/settings/shortcuts_section.h"

#include "app/platform/fire_and_forget.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/switch_row.h"
#include "app/services/native.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quib {

namespace {

const QString kOwnKeys = QStringLiteral("También puedes asignar tus propias teclas en los atajos de tu escritorio a "
                                        "«velmora-quib --wake» y «velmora-quib --toggle».");
// Built from kOwnKeys at program start; constants in one file are initialised from top to bottom,
// so kOwnKeys has to stay above it.
const QString kDesktopAsks = QStringLiteral("Tu escritorio te preguntará si Quib puede usar estas teclas, y en sus "
                                            "ajustes de atajos de teclado puedes cambiarlas. ") +
                             kOwnKeys;
const QString kNoKeysHere =
    QStringLiteral("Tu escritorio no ha dejado que Quib reserve estas teclas, así que aquí no funcionan. Créalas "
                   "tú en los ajustes de teclado de tu escritorio, en los atajos personalizados: Super+Mayús+O "
                   "con la "
                   "orden «velmora-quib --wake» y Super+Alt+O con «velmora-quib --toggle».");
const QString kGnomeCanHaveThem =
    QStringLiteral("GNOME no deja que las aplicaciones reserven teclas, pero sí puedo crearlas en los atajos "
                   "personalizados de sus ajustes de teclado.");

// An id other than the first key's reads as Super+Alt+O, so this depends on the order of keys()
// and on there being two of them.
QString shownKey(const QString& id)
{
    return id == GnomeShortcuts::keys().front().id ? QStringLiteral("Super+Mayús+O") : QStringLiteral("Super+Alt+O");
}

} // namespace

ShortcutsSection::ShortcutsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Atajos"), controller), gnome_(QCoreApplication::applicationFilePath())
{
    body()->addWidget(settings_rows::textLabel(QStringLiteral("Super+Mayús+O   Despertarme / empezar a escuchar\n"
                                                              "Super+Alt+O   Encender o apagar a Quib del todo"),
                                               14, 500));
    hint_ = settings_rows::textLabel(kOwnKeys, 12.5, 400, true);
    body()->addWidget(hint_);
    gnomeKeys_ = new SwitchRow(QStringLiteral("Crear las teclas en GNOME"),
                               QStringLiteral("Las añado a tus atajos de teclado y las quito si lo apagas"),
                               [this](bool on) { fireAndForget(setGnomeKeys(QPointer(this), on)); });
    gnomeKeys_->hide();
    body()->addWidget(gnomeKeys_);
    gnomeStatus_ = settings_rows::textLabel(QString(), 12.5, 400, true);
    gnomeStatus_->hide();
    body()->addWidget(gnomeStatus_);
    // Started last because the coroutine may run at once up to its first real wait, and it uses
    // the labels and the switch made above.
    fireAndForget(showSession(QPointer(this)));
}

QString ShortcutsSection::hint() const
{
    return hint_->text();
}

QString ShortcutsSection::gnomeKeysStatus() const
{
    return gnomeStatus_->text();
}

QCoro::Task<> ShortcutsSection::showSession(QPointer<ShortcutsSection> self)
{
    const std::optional<DesktopSession> session = co_await Native::desktopSession();
    // An unknown session, or one that is not Wayland, keeps the hint from the constructor.
    if (!self || !session || !session->wayland)
        co_return;
    if (session->globalShortcuts) {
        self->hint_->setText(kDesktopAsks);
        co_return;
    }
    // This hint goes up first and stays if GNOME's settings turn out to be unavailable or
    // unreadable.
    self->hint_->setText(kNoKeysHere);
    // A copy in the coroutine's own frame, so the calls awaited below do not depend on the section
    // still existing.
    const GnomeShortcuts gnome = self->gnome_;
    if (!co_await gnome.available())
        co_return;
    const auto state = co_await gnome.state();
    if (!self || !state)
        co_return;
    self->hint_->setText(kGnomeCanHaveThem);
    self->gnomeKeys_->show();
    // One created key is enough to show the switch as on, even if the other clashes.
    self->gnomeKeys_->setOn(!state->created.isEmpty());
    self->showGnomeState(state);
}

QCoro::Task<> ShortcutsSection::setGnomeKeys(QPointer<ShortcutsSection> self, bool on)
{
    const GnomeShortcuts gnome = self->gnome_;
    if (on) {
        const auto state = co_await gnome.create();
        if (self)
            self->showGnomeState(state);
        co_return;
    }
    const bool removed = co_await gnome.remove();
    if (!self)
        co_return;
    self->gnomeStatus_->setText(removed ? QStringLiteral("He quitado mis teclas de los ajustes de GNOME.")
                                        : QStringLiteral("No he podido quitar mis teclas de los ajustes de GNOME."));
    self->gnomeStatus_->show();
    // A failed removal emits nothing, so listeners keep the last state they were told.
    if (removed)
        emit self->gnomeKeysChanged(false);
}

void ShortcutsSection::showGnomeState(const std::optional<GnomeShortcuts::State>& state)
{
    gnomeStatus_->show();
    if (!state) {
        gnomeStatus_->setText(QStringLiteral("No he podido leer los ajustes de teclado de GNOME."));
        return;
    }
    QStringList lines;
    for (const QString& id : state->created)
        lines << shownKey(id) + QStringLiteral(" ya está en tus atajos de GNOME.");
    // Never overwritten: the user decides what that combination is for.
    for (const auto& [id, holder] : state->clashes)
        lines << shownKey(id) + QStringLiteral(" ya lo usa «") + holder +
                     QStringLiteral("» en GNOME; no lo he cambiado.");
    gnomeStatus_->setText(lines.join(QLatin1Char('\n')));
    gnomeStatus_->setVisible(!lines.isEmpty());
    // True needs every key created: with two keys, one created and one clashing gives 1 against 2
    // and emits false. Unreadable settings return earlier and emit nothing.
    emit gnomeKeysChanged(state->created.size() == GnomeShortcuts::keys().size());
}

} // namespace quib
