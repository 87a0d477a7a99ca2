// The setup flow: welcome pages, model choice, download and the name and permissions screen.
#include "app/components/quib_pill.h"
#include "app/screens/animated_bubble.h"
#include "app/screens/download_screen.h"
#include "app/screens/model_card.h"
#include "app/screens/model_pick_screen.h"
#include "app/screens/own_server_screen.h"
#include "app/screens/page_marks.h"
#include "app/screens/permissions_list.h"
#include "app/screens/progress_bar.h"
#include "app/screens/server_form.h"
#include "app/screens/setup_flow.h"
#include "app/screens/setup_screen.h"
#include "app/screens/setup_shell.h"
#include "app/screens/welcome_screen.h"
#include "app/services/secrets/secret_store.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/animation_clock.h"
#include "tests/app/screens/screen_helpers.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLineEdit>

using namespace quib;
using namespace quib::test;

namespace {

// Drives a real SetupFlow on the fixture's controller c and checks the screen, the bubble's line,
// the pill's mood and the buttons that follow from the controller's state. A test sets the
// controller's fields first and then calls enter(), which switches the phase and notifies, so the
// flow builds its screen from those fields. Taps run the other way: a button changes the
// controller, its changed signal refreshes the flow, and screen<T>() tells which screen is
// current. Many expectations are exact Spanish texts, so a change of wording has to be made here
// too.
constexpr QSize kWindow(600, 760);
// The screens label these units "MB": 50 * kMiB is shown as 50 MB.
constexpr qint64 kMiB = 1 << 20;

class SetupScreensTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Comes first because the flow and the connection below both need the controller in place.
        ControllerFixture::SetUp();
        flow = std::make_unique<SetupFlow>(*c);
        // As the root view does.
        QObject::connect(c.get(), &QuibController::changed, flow.get(), &SetupFlow::refresh);
        // Painted once before the test body runs, so the first screen is already laid out and shot
        // holds its picture.
        shot = showAndPaint(*flow, kWindow);
    }
    void TearDown() override
    {
        // The flow refers to *c, so it goes before the fixture takes its own parts down.
        flow.reset();
        ControllerFixture::TearDown();
    }

    // Writes the phase directly instead of going through a controller action, so a test can start
    // at any point of the flow. Fields the screen reads on entry must be set before the call. The
    // grab paints the whole flow, which also brings its texts before the paint filter linked into
    // the screen tests.
    void enter(Phase phase)
    {
        c->phase = phase;
        c->notifyListeners();
        settle();
        shot = flow->grab().toImage();
    }
    // Gives null when the current screen is of another type, so it serves as a check as well as an
    // accessor. Ask again after a change of phase, as an earlier pointer may belong to a screen
    // that was replaced.
    template <typename Screen>
    Screen* screen() const
    {
        return qobject_cast<Screen*>(flow->screen());
    }
    // Looks the shell up by type on each call, so it follows the flow from screen to screen. The
    // current screen must contain a SetupShell, as the result is used without a null check; mood()
    // has the same need.
    QString line() const
    {
        return flow->findChild<SetupShell*>()->bubble()->text();
    }
    Mood mood() const { return flow->findChild<SetupShell*>()->pill()->mood(); }
    QStringList texts() const { return visibleTexts(flow.get()); }

    std::unique_ptr<SetupFlow> flow;
    QImage shot;
};

TEST_F(SetupScreensTest, WelcomePagesLeadToTheModelChoice)
{
    AnimationClock time;
    // Dropped here so that the count at the end covers the taps alone: five pages, five taps, five
    // sounds.
    host.calls.clear();  // the greeting's sound
    auto* welcome = screen<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(drewSomething(shot));
    EXPECT_EQ(mood(), Mood::talking);
    EXPECT_EQ(welcome->shell()->pill()->pillSize(), 290);
    for (int page = 0; page < 5; ++page) {
        EXPECT_EQ(line(), WelcomeScreen::pages()[page]);
        EXPECT_EQ(welcome->marks()->current(), page);
        // Pages count from 0, so 4 is the last one and the only one with its own label.
        const QString label = page == 4 ? QStringLiteral("¡Vamos allá!") : QStringLiteral("Continuar");
        ASSERT_NE(findButton(flow.get(), label), nullptr) << page;
        // Long enough for the marks to finish their change: the current one is then at exactly 1.0
        // and the next at 0.0. On page 4 the "next" wraps round to mark 0.
        time.advance(260);
        EXPECT_DOUBLE_EQ(welcome->marks()->emphasis(page), 1.0);
        EXPECT_DOUBLE_EQ(welcome->marks()->emphasis((page + 1) % 5), 0.0);
        tap(findButton(flow.get(), label));
        if (page < 4) {
            EXPECT_EQ(screen<WelcomeScreen>(), welcome);  // refreshed in place
        }
    }
    EXPECT_EQ(c->phase, Phase::model);
    // The last tap changes the phase and leaves the step at the last page, not at 5.
    EXPECT_EQ(c->welcomeStep, 4);
    EXPECT_NE(screen<ModelPickScreen>(), nullptr);
    EXPECT_EQ(host.methods().count(QStringLiteral("playSound")), 5);
    EXPECT_EQ(WelcomeScreen::pages()[0], QStringLiteral("¡Hola! Soy Quib 👋 Voy a ser tu ayudante de escritorio."));
}

TEST_F(SetupScreensTest, ModelChoiceNamesHardwareTagsAndSelection)
{
    // The first value is the memory in GB and the second the processor's name, as the bubble's
    // line below shows.
    c->sysInfo = SystemInfo{12, QStringLiteral("Intel Core i7"), false};
    enter(Phase::model);
    auto* pick = screen<ModelPickScreen>();
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(mood(), Mood::thinking);
    EXPECT_EQ(line(), QStringLiteral("Tu ordenador tiene Intel Core i7 y 12 GB de memoria. Te recomiendo «Quib Equilibrado»."));

    QStringList ids;
    for (ModelCard* card : pick->cards())
        ids << card->spec().id;
    EXPECT_EQ(ids, (QStringList{"lite", "balanced", "power", "max"}));
    // In the order of the cards. The limit for 12 GB is 0.6 x 12 = 7.2, and only "max" lies above
    // it. The recommended card is also the one selected at first.
    const struct {
        bool selected;
        QStringList tags;
    } expected[] = {{false, {}},
                    {true, {QStringLiteral("Recomendado para ti")}},
                    {false, {}},
                    {false, {QStringLiteral("Puede ir lento")}}};  // 8.4 GiB > 0.6 x 12
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pick->cards()[i]->isSelected(), expected[i].selected) << i;
        EXPECT_EQ(pick->cards()[i]->tags(), expected[i].tags) << i;
        EXPECT_EQ(pick->cards()[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_NE(findButton(flow.get(), QStringLiteral("Descargar Quib Equilibrado · 2.3 GB")), nullptr);

    // Tapping a card selects it; the choice survives the controller's next notification.
    QTest::mouseClick(pick->cards()[0], Qt::LeftButton, {}, pick->cards()[0]->rect().center());
    c->notifyListeners();
    // The same object as before: a notification within the phase refreshes the screen instead of
    // building a new one, which is what keeps the user's selection.
    EXPECT_EQ(screen<ModelPickScreen>(), pick);
    EXPECT_EQ(pick->selected().id, QStringLiteral("lite"));
    EXPECT_TRUE(pick->cards()[0]->isSelected());
    EXPECT_FALSE(pick->cards()[1]->isSelected());
    EXPECT_NE(findButton(flow.get(), QStringLiteral("Descargar Quib Ligero · 1.0 GB")), nullptr);

    // Entering the choice anew starts again at the recommendation.
    enter(Phase::welcome);
    enter(Phase::model);
    // Asked for again because pick belongs to the earlier visit.
    EXPECT_EQ(screen<ModelPickScreen>()->selected().id, QStringLiteral("balanced"));
}

TEST_F(SetupScreensTest, SpeedMeasuredHereShowsOnTheCardsAndSlowModelsGiveWay)
{
    c->sysInfo = SystemInfo{16, QStringLiteral("Intel Core i5"), false};   // "power" by memory
    // "balanced" writes 4 tokens/s here: "power" (about twice its size) would write about 2.
    c->settings.update([&] { c->settings.modelSpeeds.insert("balanced", ModelSpeed{60, 4, 0.75}); });
    enter(Phase::model);
    auto* pick = screen<ModelPickScreen>();
    ASSERT_NE(pick, nullptr);
    // The measured speed overrules the memory: "balanced" is already too slow and the larger
    // models are expected to be slower still, which leaves "lite".
    EXPECT_EQ(pick->selected().id, QStringLiteral("lite"));
    EXPECT_EQ(line(), QStringLiteral("Tu ordenador tiene Intel Core i5 y 16 GB de memoria. Te recomiendo «Quib Ligero»."));
    // Only the measured model gets a figure, 4 tokens/s x 0.75 = 3 words/s. The estimates for the
    // others affect their tags but are not shown as numbers.
    const QString lines[] = {"", "en tu equipo: ~3 palabras/s", "", ""};
    const QStringList tags[] = {{"Recomendado para ti"}, {"Puede ir lento"}, {"Puede ir lento"}, {"Puede ir lento"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pick->cards()[i]->speedLine(), lines[i]) << i;
        EXPECT_EQ(pick->cards()[i]->tags(), tags[i]) << i;
    }
    EXPECT_GT(pick->cards()[1]->height(), pick->cards()[0]->height());   // room for the line
}

TEST_F(SetupScreensTest, ModelChoiceWithoutHardwareInformation)
{
    // With no hardware record the line falls back to "buen aspecto" and "?", and the
    // recommendation to "balanced".
    c->sysInfo.reset();
    enter(Phase::model);
    auto* pick = screen<ModelPickScreen>();
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(line(), QStringLiteral("Tu ordenador tiene buen aspecto y ? GB de memoria. Te recomiendo «Quib Equilibrado»."));
    // Without a memory size there is nothing to compare a model with, so even the largest is not
    // marked slow.
    for (ModelCard* card : pick->cards())
        EXPECT_FALSE(card->isSlow()) << card->spec().id.toStdString();
}

TEST_F(SetupScreensTest, DownloadProgressShowsStageBarAndNumbers)
{
    c->downloadStatus = QStringLiteral("Descargando Quib Ligero…");
    // Received, total and bytes per second. Half of 100 MB is there, and the other 50 MB at 2.5
    // MB/s take 20 s, which gives the figures expected below.
    c->progress = DlProgress{50 * kMiB, 100 * kMiB, 2.5 * kMiB};
    // No download was started through the controller here, so the token that "Cancelar" acts on is
    // put in by hand.
    c->cancelToken = std::make_shared<CancelToken>();
    enter(Phase::download);
    auto* download = screen<DownloadScreen>();
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(mood(), Mood::loading);
    EXPECT_EQ(line(), QStringLiteral("Descargando mi cerebro… ¡No cierres la app!"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Descargando Quib Ligero…")));
    EXPECT_TRUE(texts().contains(QStringLiteral("50%  ·  50 de 100 MB  ·  2.5 MB/s  ·  quedan 20 s")));
    // The fraction is optional, so it is dereferenced; an unknown total is checked through
    // isIndeterminate() further down.
    EXPECT_DOUBLE_EQ(*download->bar()->fraction(), 0.5);
    EXPECT_EQ(findButton(flow.get(), QStringLiteral("Reintentar")), nullptr);
    OrangeButton* cancel = findButton(flow.get(), QStringLiteral("Cancelar"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isOutlined());

    // An unknown total: what arrived and a moving bar. Only a new line replays the bubble's entrance.
    const int transitions = download->shell()->bubble()->transitions();
    // A total of 0 means unknown: the percentage, the "de" part and the remaining time all drop
    // out, as none can be worked out without it.
    c->progress = DlProgress{5 * kMiB, 0, 0};
    c->notifyListeners();
    EXPECT_TRUE(download->bar()->isIndeterminate());
    EXPECT_EQ(download->detailLabel()->text(), QStringLiteral("5 MB  ·  0.0 MB/s"));
    EXPECT_EQ(download->shell()->bubble()->transitions(), transitions);

    tap(cancel);
    EXPECT_TRUE(c->cancelToken->cancelled());
}

// The figures line comes with the first progress record: "Cancelar" stays where it was.
TEST_F(SetupScreensTest, CancelKeepsItsPlaceWhenTheFiguresLineAppears)
{
    c->downloadStatus = QStringLiteral("Preparando…");
    // No progress record is set yet, so this first layout has no figures to show.
    enter(Phase::download);
    OrangeButton* cancel = findButton(flow.get(), QStringLiteral("Cancelar"));
    ASSERT_NE(cancel, nullptr);
    // Measured in the flow's coordinates, so a shift of any widget between the button and the flow
    // counts as well.
    const QPoint before = cancel->mapTo(flow.get(), QPoint());
    c->progress = DlProgress{50 * kMiB, 100 * kMiB, 2.5 * kMiB};
    c->notifyListeners();
    settle();
    // Makes sure the figures did appear; otherwise equal positions would prove nothing.
    EXPECT_FALSE(screen<DownloadScreen>()->detailLabel()->text().isEmpty());
    const QPoint after = cancel->mapTo(flow.get(), QPoint());
    EXPECT_EQ(after, before) << after.y() << " was " << before.y();
}

TEST_F(SetupScreensTest, DownloadFailureOffersRetryAndAnotherModel)
{
    // Nothing listens there: the engine download fails at once.
    c->settings.endpoints.releaseHost = QStringLiteral("http://127.0.0.1:1");
    c->settings.endpoints.releaseApi = QStringLiteral("http://127.0.0.1:1");
    c->settings.endpoints.modelHost = QStringLiteral("http://127.0.0.1:1");
    c->sysInfo = SystemInfo{8, QStringLiteral("Intel"), false};
    enter(Phase::model);
    // Goes through the real button, so the controller starts the download itself and the error
    // below comes from its own handling, not from a field set by the test.
    tap(findButton(flow.get(), QStringLiteral("Descargar Quib Equilibrado · 2.3 GB")));
    EXPECT_EQ(c->phase, Phase::download);
    EXPECT_EQ(c->downloadSpec->id, QStringLiteral("balanced"));
    QElapsedTimer waited;
    waited.start();
    // The failure arrives through the event loop, so events must be processed while waiting. The
    // wait ends as soon as the error is set and gives up after 15 s, which the assertion below
    // then reports.
    while (!c->downloadError && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(c->downloadError.has_value());
    settle();

    auto* download = screen<DownloadScreen>();
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(line(), QStringLiteral("Ups, la descarga falló."));
    EXPECT_EQ(mood(), Mood::shocked);
    // The stage that failed, not one that sounds as if work went on.
    EXPECT_EQ(download->statusLabel()->text(), QStringLiteral("No se pudo preparar el motor de IA"));
    EXPECT_EQ(download->detailLabel()->text(),
              QStringLiteral("No puedo conectar con internet. Comprueba tu conexión y pulsa «Reintentar»."));
    // Opaque ARGB, the red that sets an error apart from the ordinary figures.
    EXPECT_EQ(download->detailLabel()->palette().color(QPalette::WindowText).rgba(), 0xFFB3261Eu);
    // A fixed 0 rather than no fraction, so the bar stands still once the work has stopped.
    EXPECT_DOUBLE_EQ(*download->bar()->fraction(), 0.0);
    EXPECT_EQ(findButton(flow.get(), QStringLiteral("Cancelar")), nullptr);
    ASSERT_NE(findButton(flow.get(), QStringLiteral("Reintentar")), nullptr);
    OrangeButton* other = findButton(flow.get(), QStringLiteral("Elegir otro"));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isOutlined());

    // Not set up yet: back to the model choice.
    tap(other);
    EXPECT_EQ(c->phase, Phase::model);
    EXPECT_NE(screen<ModelPickScreen>(), nullptr);
}

// The same button as in the failure test, but with a finished setup and a model already in use:
// giving up the change leads to ready instead of the model choice.
TEST_F(SetupScreensTest, ChoosingAnotherModelAfterAChangeReturnsToTheAssistant)
{
    c->settings.update([&] {
        c->settings.onboarded = true;
        c->settings.modelId = QStringLiteral("lite");
    });
    // The model whose download failed differs from the one in the settings, which is what makes
    // this a change of model.
    c->downloadSpec = *modelById(QStringLiteral("max"));
    c->downloadError = QStringLiteral("HttpException: 404");
    enter(Phase::download);
    tap(findButton(flow.get(), QStringLiteral("Elegir otro")));
    EXPECT_EQ(c->phase, Phase::ready);
    settle();
}

TEST_F(SetupScreensTest, DownloadDoneContinuesToTheSetup)
{
    c->downloadDone = true;
    c->downloadStatus = QStringLiteral("¡Listo!");
    enter(Phase::download);
    EXPECT_EQ(mood(), Mood::talking);
    EXPECT_EQ(line(), QStringLiteral("¡Listo! Ya tengo mi cerebro 🧠 Ahora vamos a terminar la configuración."));
    // Hidden buttons are still children of the flow, so only those visible within it are gathered.
    // Comparing the whole list also rules out a "Cancelar" or "Reintentar" left on show.
    QStringList buttons;
    for (auto* b : flow->findChildren<OrangeButton*>())
        if (b->isVisibleTo(flow.get()))
            buttons << b->label();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Continuar")});
    tap(findButton(flow.get(), QStringLiteral("Continuar")));
    EXPECT_EQ(c->phase, Phase::setup);
    EXPECT_NE(screen<SetupScreen>(), nullptr);
}

TEST_F(SetupScreensTest, NameScreenStartsOnlyWithANonBlankName)
{
    // Stored beforehand to show that the field starts with the known name.
    c->settings.update([&] { c->settings.name = QStringLiteral("Ana"); });
    enter(Phase::setup);
    auto* setup = screen<SetupScreen>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(mood(), Mood::talking);
    EXPECT_EQ(setup->shell()->pill()->pillSize(), 110);
    EXPECT_EQ(line(), QStringLiteral("Es la hora de terminar la configuración. ¿Cómo te llamas?"));
    EXPECT_EQ(setup->nameField()->text(), QStringLiteral("Ana"));
    EXPECT_EQ(setup->nameField()->placeholderText(), QStringLiteral("Tu nombre"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Permisos (puedes darlos ahora o más tarde)")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Micrófono")));

    OrangeButton* start = setup->startButton();
    EXPECT_EQ(start->label(), QStringLiteral("Empezar"));
    EXPECT_EQ(start->icon(), Icon::rocket);
    // Spaces and tabs alone count as blank, while spaces around a name do no harm. A blank name
    // leaves the button without a tap handler, which hasOnTap() reveals.
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t ", false}, {"Ana", true}, {"  Luis  ", true}};
    for (const auto& n : cases) {
        setup->nameField()->setText(QString::fromUtf8(n.name));
        EXPECT_EQ(start->hasOnTap(), n.enabled) << n.name;
    }
    setup->nameField()->setText(QStringLiteral("   "));
    tap(start);
    EXPECT_EQ(c->phase, Phase::setup);

    // Accepted as typed but stored trimmed, as "Luis".
    setup->nameField()->setText(QStringLiteral("  Luis  "));
    tap(start);
    EXPECT_EQ(c->phase, Phase::ready);
    EXPECT_EQ(c->settings.name, QStringLiteral("Luis"));
    EXPECT_TRUE(c->settings.onboarded);
    settle();
}

} // namespace

TEST_F(SetupScreensTest, AnOwnServerSkipsEveryDownload)
{
    // Answers at once with one passed check, so no server is needed. The inner lambda is a
    // coroutine and captures nothing: its temporary object is gone after the call, and captures
    // would go with it.
    c->serverProbe.check = [](OwnServer, QString) -> QCoro::Task<ServerCheck> {
        return []() -> QCoro::Task<ServerCheck> {
            ServerCheck check;
            check.lines = {{true, QStringLiteral("Tu servidor responde.")}};
            co_return check;
        }();
    };
    enter(Phase::model);
    auto* pick = screen<ModelPickScreen>();
    ASSERT_NE(pick, nullptr);
    QTest::mouseClick(pick->ownServerButton(), Qt::LeftButton);
    settle();
    auto* own = screen<OwnServerScreen>();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(c->phase, Phase::ownServer);
    EXPECT_EQ(line(), QStringLiteral("¡Genial! Dime dónde está tu servidor y qué modelo uso."));
    EXPECT_EQ(own->form()->contextField(), nullptr);  // the settings' detail, not the setup's

    // Back and forth keeps the model choice on offer.
    tap(own->backButton());
    EXPECT_EQ(c->phase, Phase::model);
    // The first pick went out of use when the phase changed, so the screen is looked up anew.
    QTest::mouseClick(screen<ModelPickScreen>()->ownServerButton(), Qt::LeftButton);
    settle();
    own = screen<OwnServerScreen>();
    ASSERT_NE(own, nullptr);

    // An empty address keeps the phase and explains itself in the form's status line.
    tap(own->continueButton());  // nothing typed yet
    EXPECT_EQ(c->phase, Phase::ownServer);
    EXPECT_EQ(own->form()->statusLine()->text(),
              QStringLiteral("Escribe la dirección de tu servidor con http:// o https:// delante."));

    own->form()->addressField()->setText(QStringLiteral("http://127.0.0.1:8080"));
    own->form()->keyField()->setText(QStringLiteral("sk-setup-42"));
    own->form()->modelBox()->setEditText(QStringLiteral("tiny"));
    // The stub's line comes back with a tick because its flag is true.
    tap(own->form()->testButton());
    EXPECT_EQ(own->form()->checkLines(), QStringList{QStringLiteral("✔ Tu servidor responde.")});
    tap(own->continueButton());
    EXPECT_EQ(c->phase, Phase::setup);
    EXPECT_NE(screen<SetupScreen>(), nullptr);
    EXPECT_TRUE(c->settings.useOwnServer);
    EXPECT_EQ(c->settings.ownServer.address, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(c->settings.ownServer.model, QStringLiteral("tiny"));
    // The key is read back from the secret store, apart from the address and model, which are in
    // the settings.
    EXPECT_EQ(runTask(c->secrets().readKey()), std::optional(QStringLiteral("sk-setup-42")));
    // No model was chosen for download, none is recorded in the settings, and the engine finds no
    // server of its own.
    EXPECT_FALSE(c->downloadSpec.has_value());
    EXPECT_TRUE(c->settings.modelId.isEmpty());
    EXPECT_EQ(c->engine.findServer(), std::nullopt);
}
