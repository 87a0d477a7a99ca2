/*
 * Shows and edits how Quib listens, and runs a live microphone meter while the section is visible.
 * The constructor builds the widgets and their handlers, and refresh() fills them from the
 * settings and the controller's state, blocking signals where a programmatic change would be taken
 * for the user's. Showing the section starts the meter and asks the platform about the desktop and
 * its inputs; hiding or destroying it stops the meter. The answers arrive later in learnDesktop(),
 * which updates the flags that choose the wording of the notes.
 */
#include "app/screens/settings/listening_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/drop_down.h"
#include "app/screens/formats.h"
#include "app/screens/orange_button.h"
#include "app/screens/progress_bar.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/switch_row.h"
#include "app/screens/theme.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"

#include <cmath>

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
    interrupt_ = new SwitchRow(QStringLiteral("Puedes interrumpirme hablando"),
                               QStringLiteral("Mientras hablo, di «para» o «calla» y me callo"),
                               [this](bool on) { write([&] { c_.settings.interruptBySpeech = on; }); });
    wander_ = new SwitchRow(QStringLiteral("Pasear por la pantalla"),
                            QStringLiteral("De vez en cuando se da un paseíto cuando está tranquilo"),
                            [this](bool on) { write([&] { c_.settings.wander = on; }); });
    listenWhy_ = settings_rows::textLabel(QString(), 12.5, 600);
    QPalette warning = listenWhy_->palette();
    warning.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kDarkOrange));
    listenWhy_->setPalette(warning);
    body()->addWidget(listen_);
    body()->addWidget(listenWhy_);
    fetchAgain_ = new OrangeButton(
        QStringLiteral("Descargar de nuevo"), [this] { fireAndForget(c_.fixHearing()); }, true, Icon::download);
    OrangeButton::addLinedUp(*body(), fetchAgain_);

    body()->addWidget(settings_rows::textLabel(QStringLiteral("Cuándo te escucho"), 14, 600));
    modeBox_ = new DropDown;
    modeBox_->setFont(Theme::font(14, 500));
    modeBox_->addItems({QStringLiteral("Siempre que estés libre"), QStringLiteral("Mientras mantengo pulsado")});
    // activated comes only from the user's own pick, not from setCurrentIndex(). Index 1 is
    // holding to talk, so the order of the two items above must stay in step with this test and
    // with refresh().
    connect(modeBox_, &QComboBox::activated, this,
            [this](int index) { write([&] { c_.settings.holdToTalk = index == 1; }); });
    body()->addWidget(modeBox_);
    modeNote_ = settings_rows::textLabel(QString(), 12.5, 400, true);
    body()->addWidget(modeNote_);

    body()->addWidget(settings_rows::textLabel(QStringLiteral("Micrófono"), 14, 600));
    micBox_ = new DropDown;
    micBox_->setFont(Theme::font(14, 500));
    // The width follows the minimum length below and not the longest entry, so a long device name
    // does not widen the page.
    micBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    micBox_->setMinimumContentsLength(20);
    connect(micBox_, &QComboBox::activated, this, [this](int index) {
        const QString id = micBox_->itemData(index).toString();
        std::optional<AudioInput> chosen;
        for (const AudioInput& input : c_.audioInputs)
            if (!id.isEmpty() && input.id == id)
                chosen = input;
        // The default row has an empty id and passes no input. A microphone that is gone keeps a
        // row, but its id matches nothing in audioInputs, so picking it changes nothing.
        if (chosen || id.isEmpty())
            c_.chooseMicrophone(chosen);
    });
    body()->addWidget(micBox_);
    level_ = new ProgressBar;
    level_->setFraction(0.0);
    level_->setToolTip(QStringLiteral("Lo que oye el micrófono"));
    // For example, a level of 0.04 fills 0.2 of the bar and 0.25 fills half, while 0 and 1 stay as
    // they are.
    connect(&Native::events(), &NativeEvents::inputLevel, this, [this](double level) {
        // Speech rarely reaches full scale: the square root gives quiet voices a visible bar.
        level_->setFraction(std::sqrt(level));
    });
    body()->addWidget(level_);

    body()->addWidget(interrupt_);
    body()->addWidget(wander_);
    idleLabel_ = settings_rows::textLabel(QString(), 14, 600);
    body()->addWidget(idleLabel_);
    idleSlider_ = settings_rows::slider(0, kIdleSliderSteps);
    // valueChanged is also emitted when code moves the slider, which is why refresh() blocks it.
    // The position becomes a slider value and then seconds; refresh() goes the opposite way.
    connect(idleSlider_, &QSlider::valueChanged, this, [this](int position) {
        const int sec = idleFromSlider(idleSliderPositionValue(position));
        write([&] { c_.settings.idleSleepSec = sec; });
    });
    body()->addWidget(idleSlider_);
    wakeNote_ = settings_rows::textLabel(kWakeWithKeys, 12.5, 400, true);
    body()->addWidget(wakeNote_);
}

// Kept apart from desktopKeys_, which learnDesktop() sets again after each showing; either flag is
// enough for the note that names the keys.
void ListeningSection::setKeysWork(bool work)
{
    ownKeys_ = work;
    showWakeNote();
}

void ListeningSection::showWakeNote()
{
    // Where the desktop keeps the keys from Quib, the note does not send the user to them.
    wakeNote_->setText(desktopKeys_ || ownKeys_
                           ? kWakeWithKeys
                           : QStringLiteral("Para despertarlo: tócalo. Para apagarlo del todo (y que no gaste nada): "
                                            "acerca el puntero y pulsa su botón de apagar. Si quieres hacerlo con "
                                            "teclas, créalas en tu escritorio (mira «Atajos»)."));
}

void ListeningSection::refresh()
{
    const Settings& s = c_.settings;
    listen_->setOn(s.listen);
    const HearingProblem problem = c_.hearingProblem;
    const bool modelTrouble =
        problem == HearingProblem::speechModelBroken || problem == HearingProblem::speechModelNotFetched;
    QString why;
    // The first reason that applies wins: a failed model, then a download under way, then a model
    // not installed, and only then a missing microphone. With both the model and the microphone
    // missing, the user reads about the model.
    if (modelTrouble)
        why = problem == HearingProblem::speechModelBroken
                  ? QStringLiteral("Aún no puedo: mi modelo de voz en español no funciona.")
                  : QStringLiteral("Aún no puedo: no pude descargar el modelo de voz en español.");
    else if (c_.speechModelFetching)
        why = QStringLiteral("Aún no puedo: estoy descargando el modelo de voz en español.");
    else if (!c_.engine.speechModelInstalled())
        why = QStringLiteral("Aún no puedo: falta el modelo de voz en español. Lo descargaré la próxima vez que "
                             "arranque; mientras tanto, escríbeme.");
    else if (problem == HearingProblem::noMicrophone)
        why = QStringLiteral("Aún no puedo: no encuentro ningún micrófono.");
    // Switched off, listening has nothing to excuse; switched on again, the reason shows.
    if (!s.listen)
        why.clear();
    listenWhy_->setText(why);
    listenWhy_->setVisible(!why.isEmpty());
    // A new download is offered only for a model that is broken or could not be fetched, not while
    // one is merely missing or on its way.
    fetchAgain_->setVisible(modelTrouble && s.listen);
    {
        const QSignalBlocker quiet(modeBox_);
        modeBox_->setCurrentIndex(s.holdToTalk ? 1 : 0);
    }
    modeNote_->setText(releaseTold_
                           ? QStringLiteral("Mantén pulsado Super+Mayús+O, o pulsa sobre Quib sin soltar, mientras "
                                            "hablas; al soltar, Quib se pone con ello.")
                           : QStringLiteral("En este escritorio Quib no sabe cuándo sueltas el atajo: púlsalo una vez "
                                            "para hablar y otra para terminar. Sobre Quib, mantén pulsado mientras "
                                            "hablas."));
    modeNote_->setVisible(s.holdToTalk);
    refreshMicrophones();
    // Called on each refresh so that the meter follows a change of microphone; it does nothing
    // while the section is hidden or the input is the same.
    meterChosenInput();
    interrupt_->setOn(s.interruptBySpeech);
    wander_->setOn(s.wander);
    idleLabel_->setText(quib::idleLabel(s.idleSleepSec));
    // Without the blocker, setValue() would run the handler and write the time back as converted
    // from the slider step, which could replace a saved value that lies between two steps.
    const QSignalBlocker quiet(idleSlider_);
    idleSlider_->setValue(idleSliderPosition(idleSliderValue(s.idleSleepSec)));
}

} // namespace quib

namespace quib {

// Rebuilds the list from scratch. A chosen microphone that is not among the inputs gets a row of
// its own, under its saved name or, lacking one, its id, so the box still shows the user's choice.
void ListeningSection::refreshMicrophones()
{
    const Settings& s = c_.settings;
    const QSignalBlocker quiet(micBox_);
    micBox_->clear();
    micBox_->addItem(QStringLiteral("Predeterminado del sistema"), QString());
    bool chosenListed = false;
    for (const AudioInput& input : c_.audioInputs) {
        micBox_->addItem(input.name, input.id);
        chosenListed = chosenListed || input.id == s.micId;
    }
    if (!s.micId.isEmpty() && !chosenListed)
        micBox_->addItem(QStringLiteral("%1 (no está conectado)").arg(s.micName.isEmpty() ? s.micId : s.micName),
                         s.micId);
    // findData() gives -1 when nothing matches; the lower bound of 0 then selects the system
    // default.
    micBox_->setCurrentIndex(std::max(0, micBox_->findData(s.micId)));
}

void ListeningSection::meterChosenInput()
{
    if (!metering_)
        return;
    const QString input = c_.microphoneInUse();
    if (input == meteredInput_)
        return;
    // Noted before the start, so a refresh that comes while the meter is starting does not start
    // it again. The bar drops to zero to lose the level of the previous input.
    meteredInput_ = input;
    level_->setFraction(0.0);
    fireAndForget(Native::startInputLevel(input));
}

void ListeningSection::showEvent(QShowEvent* event)
{
    SettingsSection::showEvent(event);
    metering_ = true;
    // hideEvent() stops the meter but leaves the old input here. Without this reset, showing the
    // section again with the same microphone would return early and leave the bar dead.
    meteredInput_ = QStringLiteral("\n"); // none yet: the first look starts the meter
    meterChosenInput();
    fireAndForget(learnDesktop(QPointer(this)));
}

// Covers a section destroyed while still showing: by the time the base destructors run, the
// hideEvent() override is no longer reached. After a normal hide metering_ is false and nothing is
// stopped twice.
ListeningSection::~ListeningSection()
{
    if (metering_)
        fireAndForget(Native::stopInputLevel());
}

void ListeningSection::hideEvent(QHideEvent* event)
{
    SettingsSection::hideEvent(event);
    if (metering_)
        fireAndForget(Native::stopInputLevel());
    metering_ = false;
}

// Static and given a QPointer because the section may be destroyed during either wait. Members are
// touched only after the check, and no wait follows it.
QCoro::Task<> ListeningSection::learnDesktop(QPointer<ListeningSection> self)
{
    const auto session = co_await Native::desktopSession();
    auto inputs = co_await Native::audioInputs();
    if (!self)
        co_return;
    // With no answer about the session, both flags assume the keys work. Without global shortcuts,
    // a session that is not Wayland still gets the note with keys but is told to press twice to
    // talk; on Wayland both flags are false.
    self->releaseTold_ = !session || session->globalShortcuts;
    self->desktopKeys_ = !session || !session->wayland || session->globalShortcuts;
    self->showWakeNote();
    if (inputs)
        self->c_._onAudioInputs(*inputs); // rebuilds the view
    else
        self->refresh();
}

} // namespace quib
