#include "app/screens/settings/listening_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/formats.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/switch_row.h"
#include "app/screens/theme.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace quib {

namespace {

const QString kWakeWithKeys = QStringLiteral(
    "Para despertarlo: tócalo o pulsa Super+Mayús+O. Para apagarlo del todo (y que no gaste nada): Super+Alt+O.");

} // namespace

ListeningSection::ListeningSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Escucha"), controller)
{
    listen_ = new SwitchRow(QStringLiteral("Escucharme"), QStringLiteral("Quib te escucha mientras está despierto"),
                            [this](bool on) { write([&] { c_.settings.listen = on; }); });
    wander_ = new SwitchRow(QStringLiteral("Pasear por la pantalla"),
                            QStringLiteral("De vez en cuando se da un paseíto cuando está tranquilo"),
                            [this](bool on) { write([&] { c_.settings.wander = on; }); });
    listenWhy_ = settings_rows::textLabel(QString(), 12.5, 600);
    QPalette warning = listenWhy_->palette();
    warning.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kDarkOrange));
    listenWhy_->setPalette(warning);
    body()->addWidget(listen_);
    body()->addWidget(listenWhy_);
    body()->addWidget(wander_);
    idleLabel_ = settings_rows::textLabel(QString(), 14, 600);
    body()->addWidget(idleLabel_);
    idleSlider_ = settings_rows::slider(0, kIdleSliderSteps);
    connect(idleSlider_, &QSlider::valueChanged, this, [this](int position) {
        const int sec = idleFromSlider(idleSliderPositionValue(position));
        write([&] { c_.settings.idleSleepSec = sec; });
    });
    body()->addWidget(idleSlider_);
    wakeNote_ = settings_rows::textLabel(QStringLiteral("Para despertarlo: tócalo o pulsa Super+Mayús+O. "
                                                        "Para apagarlo del todo (y que no gaste nada): "
                                                        "Super+Alt+O."),
                                         12.5, 400, true);
    body()->addWidget(wakeNote_);
    fireAndForget(showSession(QPointer(this)));
}

QCoro::Task<> ListeningSection::showSession(QPointer<ListeningSection> self)
{
    const std::optional<DesktopSession> session = co_await Native::desktopSession();
    if (self && session && session->wayland && !session->globalShortcuts)
        self->setKeysWork(false);
}

void ListeningSection::setKeysWork(bool work)
{
    // Where the desktop keeps the keys from Quib, the note does not send the user to them.
    wakeNote_->setText(work ? kWakeWithKeys
                            : QStringLiteral("Para despertarlo: tócalo. Para apagarlo del todo (y que no gaste nada): "
                                             "acerca el puntero y pulsa su botón de apagar. Si quieres hacerlo con "
                                             "teclas, créalas en tu escritorio (mira «Atajos»)."));
}

void ListeningSection::refresh()
{
    const Settings& s = c_.settings;
    listen_->setOn(s.listen);
    const bool canListen = c_.engine.speechModelInstalled();
    listenWhy_->setText(canListen ? QString()
                        : c_.speechModelFetching
                            ? QStringLiteral("Aún no puedo: estoy descargando el modelo de voz en español.")
                            : QStringLiteral("Aún no puedo: falta el modelo de voz en español. Lo descargaré "
                                             "la próxima vez que arranque; mientras tanto, escríbeme."));
    listenWhy_->setVisible(!canListen);
    wander_->setOn(s.wander);
    idleLabel_->setText(quib::idleLabel(s.idleSleepSec));
    const QSignalBlocker quiet(idleSlider_);
    idleSlider_->setValue(idleSliderPosition(idleSliderValue(s.idleSleepSec)));
}

} // namespace quib
