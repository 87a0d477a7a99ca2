/*
 * Offers a full reset and quitting. Quitting starts at the tap, while the reset button only opens
 * a question over page_, and the wipe starts when that dialog emits accepted. Both run as tasks
 * that nothing here waits for. resetDialog_ tracks the open question so that it is not asked
 * twice.
 */
#include "app/screens/settings/danger_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/native.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

DangerSection::DangerSection(QuibController& controller, QWidget* page)
    : SettingsSection(QStringLiteral("Zona delicada"), controller), page_(page)
{
    body()->addWidget(settings_rows::textLabel(
        QStringLiteral("Restablecer borra TODO lo que Quib guarda en este ordenador: tu nombre, ajustes, "
                       "permisos concedidos a apps, memoria, carpetas, el modelo de IA descargado, "
                       "el motor y la sesión de este dispositivo. Después empieza de cero."),
        13.5, 400, true));
    OrangeButton::addLinedUp(*body(), new OrangeButton(QStringLiteral("Restablecer la app y borrar todos los datos"),
                                                       [this] { confirmReset(); }, false, Icon::trash));
    OrangeButton::addLinedUp(*body(), new OrangeButton(QStringLiteral("Salir de Velmora Quib"),
                                                       [] { fireAndForget(Native::quit()); }, true));
}

ConfirmDialog* DangerSection::resetDialog() const
{
    return resetDialog_;
}

void DangerSection::confirmReset()
{
    // The QPointer turns null by itself when the dialog is destroyed, and from then on the
    // question can be asked again.
    if (resetDialog_)
        return;
    resetDialog_ = new ConfirmDialog(
        QStringLiteral("¿Borrar todo y empezar de cero?"),
        QStringLiteral("Se eliminarán tus ajustes, tu memoria, los permisos que diste a apps, el "
                       "modelo de IA (varios GB), el motor y la sesión de este ordenador. No se puede deshacer."),
        QStringLiteral("Sí, borrar todo"), page_);
    // Connected before open(), so that no answer can come ahead of its handler. With the section
    // as context, the connection ends if the section is destroyed first.
    connect(resetDialog_, &ConfirmDialog::accepted, this, [this] { fireAndForget(c_.wipeAllData()); });
    resetDialog_->open();
}

} // namespace quib
