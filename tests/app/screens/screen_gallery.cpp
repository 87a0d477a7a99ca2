// Every screen in its main states, on a controller over the test fakes.
#include "tests/app/screens/screen_gallery.h"

#include "app/app.h"
#include "app/controller/quib_controller.h"
#include "app/screens/character_area.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/orange_button.h"
#include "app/screens/overlay_view.h"
#include "app/screens/server_form.h"
#include "app/screens/settings/engine_section.h"
#include "app/screens/settings_view.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/secrets/desktop_secret_store.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "tests/app/screens/animation_clock.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/fake_speech_engine.h"
#include "tests/fakes/fake_window.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/temp_paths.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace quib::test {

namespace {

// Draws the app's screens offscreen and hands the pictures one by one to a callback. Three
// functions cover first-run setup, the overlay and the settings. Each builds its own `Rig`, a
// controller over fake platform parts, writes the wanted state straight into the controller's
// fields, and has `shoot` or `shootFitted` lay out a fresh root view, or drives one view itself.
// Pictures leave through `save`, which calls the shared `take`, so `take` has to be set before the
// first of them. Animations move only when `Rig::settle` advances the virtual clock.
constexpr qint64 kMiB = 1 << 20;

QCoro::Task<QStringList> scriptedModels()
{
    co_return QStringList{QStringLiteral("qwen2.5-7b-instruct"), QStringLiteral("llama-3.1-8b-instruct")};
}

// A server that answers in full over http, and one whose certificate is not trusted yet.
QCoro::Task<ServerCheck> scriptedCheck(OwnServer server)
{
    ServerCheck check;
    if (server.address.startsWith(QLatin1String("https"))) {
        check.lines = {{false, QStringLiteral("No me fío del certificado de quib-gpu.lan:8443: no es uno que hayas "
                                              "aceptado.")}};
        // The settings picture with the trust question needs the fingerprint and host as well as
        // the failed line.
        check.untrustedFingerprint = QStringLiteral("e2115752fa31a718aabb97bbc23d17559344effa2499aee67b4c30a1f80a27e4");
        check.host = QStringLiteral("quib-gpu.lan:8443");
        co_return check;
    }
    check.lines = {{true, QStringLiteral("Tu servidor 192.168.1.20:8080 responde.")},
                   {true, QStringLiteral("Acepta la clave.")},
                   {true, QStringLiteral("Conoce el modelo «qwen2.5-7b-instruct».")},
                   {true, QStringLiteral("Responde siguiendo el formato pedido.")},
                   {true, QStringLiteral("Escribe unas 38 palabras por segundo.")}};
    co_return check;
}

// The lambdas given to the controller capture `this`, so a Rig has to stay where it was built for
// as long as `c` lives.
struct Rig {
    Rig()
    {
        Sfx::setFolder(sounds.path());
        // Attached before the controller is built at the end of this body, so a call it makes
        // while starting already finds the fake host.
        Native::attach(host.appEnd());
        for (const char* m : {"setOverlay", "playSound", "startSpeech", "stopSpeech", "speakQuib",
                              "registerHotkeys", "activate", "openSettings"})
            host.answer(m, true);
        // The default for the pictures; `setupScreens` and `settings` replace it with
        // "notDetermined" and "denied" before the views that should show those states.
        host.answer("permissionStatus", "granted");
        host.answer("requestPermission", "granted");
        ControllerPlatform platform{clock, window, screen, preferences, paths,
                                    [this] { return std::make_unique<FakeSpeechEngine>(spoken); }};
        // The key stays in the rig's folder, whatever keyring the machine has.
        platform.secretStore = [this] {
            return makeDesktopSecretStore(clock, paths.configDir(), SecretService::never);
        };
        // What an own server answers here.
        platform.serverProbe = ServerProbe{[](OwnServer, QString) { return scriptedModels(); },
                                           [](OwnServer server, QString) { return scriptedCheck(std::move(server)); }};
        // Built last, once the platform holds the secret store and the server probe set above.
        c = std::make_unique<QuibController>(platform);
    }
    ~Rig()
    {
        // The controller goes while the fake host is still attached. Left to member destruction it
        // would go after this body, and so after `detach()`.
        c.reset();
        Native::detach();
    }
    // Delivers what is waiting, then moves virtual time by `ms` and delivers what that caused.
    // With 0 no time passes, so animations stay where they are.
    void settle(int ms = 0)
    {
        drainEvents();
        // Qt can hold deferred deletions back when events are pumped by hand, so they are sent by
        // type; the second drain handles what the deletions post.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        if (ms > 0)
            time.advance(ms);
        drainEvents();
    }

    // Declared first, so it exists before the other members and outlives them.
    AnimationClock time;
    FakeClock clock;
    FakeWindowManager window;
    FakeScreenInfo screen;
    MemoryPreferences preferences;
    TempPaths paths;
    QTemporaryDir sounds;
    FakeHost host;
    QStringList spoken;
    std::unique_ptr<QuibController> c;
};

// Shared by the drawing functions instead of being passed through each. It is set only while
// `renderGallery` runs; calling it empty would throw.
std::function<void(const QString&, const QImage&)> take;

// `size` is in logical pixels and the picture in device pixels: 400×360 at scale 1.5 gives an
// image of 600×540.
void save(QWidget& w, const QString& name, QSize size, double scale = 1)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the widget paints in its logical coordinates and still fills the larger
    // image, with text and curves drawn at full density.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so it is cleared before anything is painted over
    // it.
    image.fill(Qt::transparent);
    // `DrawChildren` without `DrawWindowBackground` leaves the window's own background out, which
    // keeps the surroundings transparent.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Back to 1, so the receiver gets a plain image whose size is its pixel count.
    image.setDevicePixelRatio(1);
    take(name, image);
}

// The root view in a window of `size` for the controller's current state.
void shoot(Rig& rig, const QString& name, QSize size, const std::function<void(QuibApp&)>& before = {})
{
    // A new root view per picture: nothing typed, hovered or animated for an earlier one carries
    // over. Only the controller's state does.
    QuibApp app(*rig.c);
    app.resize(size);
    app.show();
    rig.settle(1300);  // entrances and transitions settle
    if (before) {
        // Runs after the entrances have ended, so it acts on widgets in their final places; the
        // 400 ms that follow let the reaction finish.
        before(app);
        rig.settle(400);
    }
    save(app, name, size);
}

// The overlay in the window the controller picks for its state, drawn at `scale`.
void shootFitted(Rig& rig, const QString& name, double scale)
{
    // Clearing the mode and then notifying makes the controller choose the window afresh for the
    // current state, rather than keep the one chosen for the previous card.
    rig.c->winMode.reset();
    QuibApp app(*rig.c);
    rig.c->notifyListeners();
    rig.settle();
    // Read after the notification has been handled, because the size belongs to the state just
    // set.
    const QSize size = rig.c->winSize.toSize();
    app.resize(size);
    app.show();
    rig.settle(1300);
    save(app, name, size, scale);
}

// One Rig serves the whole sequence, so a field set for one picture stays set until it is changed.
// The numbers in the names give the gallery's order, not the order of drawing: "00-boot" is drawn
// last.
void setupScreens()
{
    Rig rig;
    rig.c->phase = Phase::welcome;
    shoot(rig, QStringLiteral("01-welcome-1"), {600, 760});
    // Steps count from 0, so step 4 is the picture named "welcome-5".
    rig.c->welcomeStep = 4;
    shoot(rig, QStringLiteral("02-welcome-5"), {600, 760});

    rig.c->phase = Phase::model;
    // Fixed by hand, so the picture does not depend on the machine that draws it.
    rig.c->sysInfo = SystemInfo{12, QStringLiteral("Intel Core i7-1165G7"), false};
    shoot(rig, QStringLiteral("03-model-choice"), {600, 760});

    rig.c->phase = Phase::ownServer;
    shoot(rig, QStringLiteral("03b-own-server"), {600, 760}, [](QuibApp& app) {
        auto* form = app.findChild<ServerForm*>();
        form->addressField()->setText(QStringLiteral("http://192.168.1.20:8080"));
        form->keyField()->setText(QStringLiteral("sk-gallery-1234"));
        form->modelBox()->setEditText(QStringLiteral("qwen2.5-7b-instruct"));
        // The address is plain http, so `scriptedCheck` answers with its five passing lines, which
        // appear during the settle that follows.
        form->testButton()->click();
    });

    rig.c->phase = Phase::download;
    rig.c->downloadSpec = *modelById(QStringLiteral("balanced"));
    rig.c->downloadStatus = QStringLiteral("Descargando Quib Equilibrado…");
    // 1100 of 2381 MiB is about 46 % of the bar.
    rig.c->progress = DlProgress{1100 * kMiB, 2381 * kMiB, 9.4 * kMiB};
    shoot(rig, QStringLiteral("04-download-progress"), {600, 760});
    rig.c->downloadStatus = QStringLiteral("Preparando el motor de IA…");
    // A total of 0 stands for a size not known, which gives the indeterminate bar.
    rig.c->progress = DlProgress{12 * kMiB, 0, 3.1 * kMiB};
    shoot(rig, QStringLiteral("05-download-indeterminate"), {600, 760});
    // As the controller leaves a failed download: the stage says what stopped, the detail what to do.
    rig.c->downloadStatus = QStringLiteral("No se pudo descargar Quib Equilibrado");
    // The text comes from the app's own wording for the failure, so the picture follows a change
    // made there.
    rig.c->downloadError = userMessageOf(QuibError(QString(), Failure::noConnection));
    rig.c->progress.reset();
    shoot(rig, QStringLiteral("06-download-error"), {600, 760});
    // The error is cleared before the download is marked as done; left in place it would still be
    // set for the next picture.
    rig.c->downloadError.reset();
    rig.c->downloadDone = true;
    rig.c->downloadStatus = QStringLiteral("¡Listo!");
    shoot(rig, QStringLiteral("07-download-done"), {600, 760});

    rig.c->phase = Phase::setup;
    rig.host.answer("permissionStatus", "notDetermined");
    shoot(rig, QStringLiteral("08-name-and-permissions"), {600, 760});

    rig.c->phase = Phase::boot;
    shoot(rig, QStringLiteral("00-boot"), {600, 760});
}

// The states build on one another in a single Rig, so what one picture sets (heard text, open
// input, hearing problem, pause) is put back before a later picture that must not show it.
void overlay()
{
    Rig rig;
    rig.c->phase = Phase::ready;
    shoot(rig, QStringLiteral("10-overlay-compact"), {220, 200});
    shoot(rig, QStringLiteral("11-overlay-hover"), {220, 200}, [](QuibApp& app) {
        auto* area = app.findChild<CharacterArea*>();
        // There is no pointer offscreen, so hovering is an enter event sent by hand. `sendEvent`
        // delivers it before returning, which is why it can live on the stack.
        QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
        QApplication::sendEvent(area, &enter);
    });
    rig.c->bubble = QStringLiteral("¡Hola de nuevo, Ana! ¿En qué te ayudo hoy?");
    rig.c->mood = Mood::talking;
    shoot(rig, QStringLiteral("12-overlay-bubble"), {400, 360});
    rig.c->heard = QStringLiteral("abre safari y busca recetas de tortilla");
    rig.c->mood = Mood::listening;
    shoot(rig, QStringLiteral("13-overlay-heard"), {400, 360});
    rig.c->heard.clear();
    rig.c->bubble = QStringLiteral("¡Aaaah! ¡Que me mareo! 😵");
    rig.c->mood = Mood::shocked;
    shoot(rig, QStringLiteral("13b-overlay-dizzy"), {400, 360});
    rig.c->mood = Mood::idle;
    rig.c->bubble = QStringLiteral("He abierto Firefox y he buscado recetas de tortilla de patatas. ").repeated(6);
    shoot(rig, QStringLiteral("14-overlay-long-bubble"), {400, 360});
    rig.c->bubble = QStringLiteral("Dime qué necesitas.");
    rig.c->inputOpen = true;
    // Taller than the other bubble pictures, 430 against 360, to leave room for the input.
    shoot(rig, QStringLiteral("15-overlay-input"), {400, 430});
    rig.c->inputOpen = false;
    rig.c->bubble.clear();
    rig.c->hearingProblem = HearingProblem::noMicrophone;
    rig.c->mood = Mood::sleeping;
    shoot(rig, QStringLiteral("16-overlay-grant"), {400, 360});
    rig.c->hearingProblem = HearingProblem::none;
    rig.c->mood = Mood::idle;
    rig.c->settings.listen = false;
    shoot(rig, QStringLiteral("16c-overlay-paused"), {400, 360});
    rig.c->settings.listen = true;
    rig.c->mood = Mood::thinking;
    // Every state of the consent card, whole at each density.
    const struct {
        const char* name;
        ConsentRequest request;
    } cards[] = {
        {"17-overlay-consent", ConsentRequest{QStringLiteral("Firefox"), QStringLiteral("hacer clic en")}},
        // A long detail and four answers: the window grows to hold them.
        {"17b-overlay-consent-detail",
         ConsentRequest{QStringLiteral("Visor de documentos"), QStringLiteral("escribir"),
                        QStringLiteral("Texto: «Hola, Marta: te mando el informe anual con los cambios que pediste. "
                                       "Nos vemos el jueves a las diez en la sala grande para repasarlo.»")}},
        {"17c-overlay-confirmation",
         ConsentRequest{QStringLiteral("Visor de documentos"), QStringLiteral("tocar"),
                        QStringLiteral("Donde pone: «Acepto los términos y condiciones de uso, la "
                                       "política de privacidad y "
                                       "el envío de información sobre el uso de la aplicación»"),
                        ConsentKind::confirmation}},
    };
    for (const auto& card : cards) {
        rig.c->pendingConsent = card.request;
        // Three cards at three densities make nine pictures.
        for (const double scale : {1.0, 1.5, 2.0}) {
            // Scale 1 adds no suffix; 1.5 gives "17-overlay-consent-x1.5" and 2.0 gives
            // "17-overlay-consent-x2".
            const QString name = QString::fromLatin1(card.name) +
                                 (scale == 1 ? QString() : QStringLiteral("-x") + QString::number(scale));
            shootFitted(rig, name, scale);
        }
    }
    rig.c->pendingConsent.reset();
}

void settings()
{
    Rig rig;
    rig.c->phase = Phase::ready;
    rig.c->settingsOpen = true;
    rig.c->settings.update([&] {
        rig.c->settings.name = QStringLiteral("Ana");
        rig.c->settings.modelId = QStringLiteral("balanced");
        rig.c->settings.voiceName = QStringLiteral("Spanish (Spain)");
        rig.c->settings.folders = {QStringLiteral("/home/ana/Documentos"),
                                   QStringLiteral("/home/ana/Proyectos/velmora/informes/2026/trimestre-1")};
        // An empty verb makes the answer count for everything in that application; the next entry
        // is for one verb.
        rig.c->settings.consents.set(QStringLiteral("Firefox"), QString(), QStringLiteral("always"));
        rig.c->settings.consents.set(QStringLiteral("Gedit"), QStringLiteral("escribir"), QStringLiteral("never"));
        rig.c->settings.memory = {QStringLiteral("Le gusta el café con leche"),
                                  QStringLiteral("Vive en Valencia")};
        rig.c->settings.memoryDates = {{QStringLiteral("Vive en Valencia"), QDate(2026, 12, 24)}};
        rig.c->settings.holdToTalk = true;
        rig.c->settings.micId = QStringLiteral("alsa_input.usb-headset");
        rig.c->settings.micName = QStringLiteral("Auriculares USB");
    });
    rig.host.answer("permissionStatus", "denied");
    // The first device has the id stored in `micId` above, so the chosen microphone shows as
    // connected. The answer is in place before the view that asks for it is built.
    rig.host.answer("audioInputs",
                    channel::ValueList{
                        channel::map({{"id", "alsa_input.usb-headset"}, {"name", "Auriculares USB"}}),
                        channel::map({{"id", "alsa_input.pci-analog"}, {"name", "Audio interno Estéreo analógico"}})});
    QuibApp app(*rig.c);
    const QSize size(640, 780);
    app.resize(size);
    app.show();
    rig.settle(600);
    auto* scroll = app.findChild<SettingsView*>()->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    int page = 0;
    // Pages overlap by 60 pixels so that a row cut at one edge is whole in the next picture. With
    // a viewport of 700 and a maximum of 1500, `at` runs 0, 640, 1280, 1920; the bar clamps the
    // last to 1500 and the loop ends there, with the bottom drawn.
    for (int at = 0;; at += scroll->viewport()->height() - 60) {
        bar->setValue(at);
        rig.settle(50);
        // Page 0 is named "20-settings-1", page 1 "21-settings-2".
        save(app, QStringLiteral("2%1-settings-%2").arg(page).arg(page + 1), size);
        ++page;
        if (at >= bar->maximum())
            break;
    }
    app.findChild<SettingsView*>()->confirmReset();
    rig.settle(50);
    save(app, QStringLiteral("29-settings-reset-dialog"), size);
    // Cancelled, because the same view and settings are used for the next picture.
    app.findChild<ConfirmDialog*>()->cancelButton()->click();
    rig.settle(50);

    // "En mi servidor" with a certificate not trusted yet, the key as dots.
    EngineSection* engine = app.findChild<SettingsView*>()->engineSection();
    engine->serverButton()->click();
    ServerForm* form = engine->form();
    form->addressField()->setText(QStringLiteral("https://quib-gpu.lan:8443"));
    form->keyField()->setText(QStringLiteral("sk-gallery-1234"));
    form->modelBox()->setEditText(QStringLiteral("qwen2.5-7b-instruct"));
    form->testButton()->click();
    rig.settle(400);  // the choice's buttons change their look
    // Mapping to the scrolled content gives the section's place on the page whatever the bar's
    // present value; 150 further down brings the form's lower part into the window.
    bar->setValue(engine->mapTo(scroll->widget(), QPoint()).y() + 150);
    rig.settle(50);
    save(app, QStringLiteral("29b-settings-motor-untrusted"), size);
}

} // namespace

// The three functions run one after another, and each Rig is gone before the next attaches its
// host.
void renderGallery(const std::function<void(const QString& name, const QImage& image)>& takeShot)
{
    take = takeShot;
    setupScreens();
    overlay();
    settings();
    // Lets go of the callback and whatever it captured, since `take` outlives this call.
    take = nullptr;
}

} // namespace quib::test
