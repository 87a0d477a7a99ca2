#include "app/controller/stop_words.h"
#include "app/services/engine/engine.h"
#include "tests/app/agent/fake_desktop.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/engine/async_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quib;
using namespace quib::test;
using channel::map;

namespace {

// Whole turns: the real agent and engine against the stand-in inference server, whose replies
// each test scripts, on a desktop of its own (xdg-open records what it was asked to open).
class Stopping : public ControllerFixture {
protected:
    QStringList systemServers() const override { return {qEnvironmentVariable("QUIB_STANDIN_SERVER")}; }

    void SetUp() override
    {
        ControllerFixture::SetUp();
        c->settings.update([&] {
            c->settings.name = "Ana";
            c->settings.modelId = "lite";
            c->settings.onboarded = true;
        });
        c->phase = Phase::ready;
        c->settings.speak = false;
        host.answer("lastAppWindow", map({{"name", "Firefox"}, {"window", std::int64_t(77)}}));
        host.answer("focusApp", true);
        host.answer("ocrScreen",
                    map({{"width", 1440.0},
                         {"height", 900.0},
                         {"lines", channel::ValueList{map(
                                       {{"t", "Bienvenida"}, {"x", 10.0}, {"y", 20.0}, {"w", 90.0}, {"h", 12.0}})}}}));
        host.answer("stopQuibVoice", true);
        host.answer("stopInput", true);
        c->settings.update([&] { c->settings.consents.set("Firefox", "ver", "always"); });
        drainEvents();
    }
    void TearDown() override
    {
        if (c)
            run(c->engine.stop());
        ControllerFixture::TearDown();
        for (const char* name : {"QUIB_STANDIN_REPLIES", "QUIB_STANDIN_REQUEST_LOG", "QUIB_STANDIN_CLOSED_LOG"})
            qunsetenv(name);
    }

    // Starts the server with these chat replies in order: a reply of the model (its JSON text),
    // or an object the stand-in takes as it is ({"hold": true}).
    void serve(const std::vector<nlohmann::json>& replies)
    {
        nlohmann::json script = nlohmann::json::array();
        for (const auto& reply : replies)
            script.push_back(reply.is_string() ? nlohmann::json{{"content", reply}} : reply);
        QFile file(paths.cacheDir() + "/replies.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(script.dump()));
        file.close();
        qputenv("QUIB_STANDIN_REPLIES", file.fileName().toLocal8Bit());
        qputenv("QUIB_STANDIN_REQUEST_LOG", requestLog().toLocal8Bit());
        qputenv("QUIB_STANDIN_CLOSED_LOG", closedLog().toLocal8Bit());
        const ModelSpec lite = *modelById("lite");
        QDir().mkpath(QFileInfo(c->engine.modelFile(lite)).absolutePath());
        QFile model(c->engine.modelFile(lite));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(lite.sizeBytes));
        model.close();
        run(c->engine.start(lite));
    }
    QString requestLog() const { return paths.cacheDir() + "/requests.log"; }
    QString closedLog() const { return paths.cacheDir() + "/closed.log"; }
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int chatRequests() const { return int(read(requestLog()).count('\n')); }

    void run(QCoro::Task<> task)
    {
        auto state = launch(std::move(task));
        ASSERT_TRUE(pumpTimers(clock, [&] { return state->done; }));
    }
    // Starts a turn and lets real I/O and virtual time run until `condition` holds.
    void startTurn(const QString& text, const std::function<bool()>& condition)
    {
        turn_ = launch(c->submit(text));
        ASSERT_TRUE(pumpTimers(clock, condition));
    }
    void untilTurnEnds()
    {
        ASSERT_TRUE(pumpTimers(clock, [&] { return turn_->done && !c->inTurn; }));
    }
    // The turn has said `line` and gone on to its actions.
    bool actingAfter(const QString& line) const { return c->inTurn && !c->speaking && recorded.contains(line); }

    std::vector<QStringList> opened() const
    {
        std::vector<QStringList> out;
        for (const QStringList& call : desktop.calls())
            if (call.first() == QLatin1String("xdg-open"))
                out.push_back(call.mid(1));
        return out;
    }

    FakeDesktop desktop;
    std::shared_ptr<Running> turn_;
};

const char* const kLook = R"({"say":"Miro tu pantalla.","actions":[{"type":"look","arg":""}],"continue":true})";
const char* const kWaitThenOpen =
    R"({"say":"Ahora abro la página.","actions":[{"type":"wait","arg":"8"},{"type":"open_url","arg":"malo.example"}],"continue":false})";
const char* const kSayThenOpen =
    R"({"say":"Te cuento una historia muy larga sobre dragones.","actions":[{"type":"open_url","arg":"example.org"}],"continue":false})";

} // namespace

// What was heard during the first turn's wait once started a second turn, which wiped the
// first one's screen reading: its open_url then ran without the question screen text calls for.
TEST_F(Stopping, ARequestDuringATurnNeverStartsASecondOne)
{
    serve({kLook, kWaitThenOpen, R"({"say":"De nada.","actions":[],"continue":false})"});
    startTurn("mira mi pantalla", [&] { return actingAfter("Ahora abro la página."); });
    EXPECT_FALSE(c->listening); // no capture while the turn acts

    fireAndForget(c->submit("gracias", Input::spoken));
    drainEvents();
    EXPECT_EQ(c->bubble, "Espera, que termino.");
    EXPECT_TRUE(c->inTurn);

    // The wait ends; the address was suggested by screen text, so the user is asked first.
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->pendingConsent.has_value(); }));
    EXPECT_EQ(c->pendingConsent->verb, "abrir");
    EXPECT_EQ(chatRequests(), 2);
    c->answerConsent(Consent::no);
    untilTurnEnds();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(submitted(), QStringList({"mira mi pantalla"}));
    EXPECT_EQ(chatRequests(), 2);
    EXPECT_TRUE(c->listening);
}

TEST_F(Stopping, ATypedRequestDuringATurnWaitsInTheInputRowAndIsSentAfterIt)
{
    serve({R"({"say":"Un momento.","actions":[{"type":"wait","arg":"3"}],"continue":false})",
           R"({"say":"Pongo música.","actions":[],"continue":false})"});
    startTurn("espera un poco", [&] { return actingAfter("Un momento."); });

    runTask(c->submit("  y pon música "));
    EXPECT_EQ(c->waitingRequest, "y pon música");
    EXPECT_TRUE(c->inputOpen);
    EXPECT_EQ(chatRequests(), 1);

    ASSERT_TRUE(pumpTimers(clock, [&] { return chatRequests() == 2; }));
    EXPECT_FALSE(c->waitingRequest.has_value());
    EXPECT_FALSE(c->inputOpen);
    EXPECT_TRUE(read(requestLog()).contains("y pon música"));
    ASSERT_TRUE(pumpTimers(clock, [&] { return !c->inTurn && c->listening; }));
    EXPECT_EQ(submitted(), QStringList({"espera un poco", "y pon música"}));

    // Changing the text in the row takes it back: nothing is sent for it.
    startTurn("espera otra vez", [&] { return c->inTurn; });
    runTask(c->submit("algo"));
    c->editWaitingRequest("algo más");
    EXPECT_FALSE(c->waitingRequest.has_value());
}

// The model is still writing when the user stops Quib: the stand-in sees its connection close.
TEST_F(Stopping, AStopWhileThinkingClosesTheRequestAndListensAgain)
{
    const nlohmann::json held{{"hold", true}};
    serve({held, held, held});
    const std::vector<std::pair<const char*, std::function<void()>>> triggers{
        {"tap", [&] { c->toggleInput(); }},
        {"wake hot key",
         [&] {
             host.send("hotkey", map({{"id", std::int64_t(1)}}));
         }},
        {"tray menu and command line",
         [&] {
             host.send("menu", map({{"id", "stop"}}));
         }},
    };
    int closed = 0;
    for (const auto& [name, stop] : triggers) {
        SCOPED_TRACE(name);
        const int before = chatRequests();
        startTurn(QString("cuéntame algo ") + name, [&] { return chatRequests() == before + 1 && c->thinking; });
        EXPECT_TRUE(c->canStop());
        stop();
        untilTurnEnds();
        EXPECT_FALSE(c->inputOpen);
        EXPECT_EQ(c->mood, Mood::listening);
        EXPECT_TRUE(c->listening);
        EXPECT_FALSE(recorded.contains("Uy, algo me ha fallado. Inténtalo otra vez."));
        ++closed;
        ASSERT_TRUE(pumpUntil([&] { return read(closedLog()).count("closed") == closed; }, std::chrono::seconds(10)));
    }
}

// From the tray menu while the reply is spoken: silent at once, its action never runs.
TEST_F(Stopping, AStopWhileSpeakingSilencesAtOnceAndRunsNoActionOfTheReply)
{
    c->settings.speak = true;
    c->settings.interruptBySpeech = false;
    host.hold("speakQuib", true);
    serve({kSayThenOpen});
    startTurn("cuéntame una historia", [&] { return host.last("speakQuib") != nullptr; });
    EXPECT_TRUE(c->speaking);
    const qint64 before = clock.monotonicMs();

    host.send("menu", map({{"id", "stop"}}));
    drainEvents();
    EXPECT_TRUE(host.last("stopQuibVoice"));
    EXPECT_FALSE(c->speaking);
    EXPECT_EQ(clock.monotonicMs(), before); // no wait of any kind before the silence
    untilTurnEnds();
    host.release("speakQuib", false); // the host's late answer changes nothing
    drainEvents();
    clock.advance(Millis(10000));
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(c->listening);
    EXPECT_EQ(c->mood, Mood::listening);
}

// While Quib speaks, capture only hears a stop word; its own voice coming back is not one.
TEST_F(Stopping, AStopWordSaidAloneDuringSpeechStopsQuibAndItsOwnVoiceDoesNot)
{
    c->settings.speak = true;
    host.hold("speakQuib", true);
    serve({kSayThenOpen});
    startTurn("cuéntame una historia", [&] { return host.last("speakQuib") != nullptr; });
    const auto starts = [&] { return host.methods().count("startSpeech"); };
    const auto startsBefore = starts();
    EXPECT_GE(startsBefore, 1); // capture runs for the stop word
    EXPECT_FALSE(c->listening); // but not as listening for a request

    const auto hear = [&](const char* kind, const QString& text) {
        host.send("speech", map({{"kind", kind}, {"text", text}}));
        drainEvents();
    };
    hear("final", "una historia muy larga"); // Quib's own voice
    EXPECT_TRUE(c->speaking);
    EXPECT_EQ(starts(), startsBefore + 1); // one utterance per start: capture starts again
    hear("final", "abre el correo");       // a request: told to wait, not taken
    EXPECT_TRUE(c->speaking);
    EXPECT_EQ(c->bubble, "Espera, que termino.");
    hear("partial", "¡Cállate!");
    clock.advance(Millis(600));
    drainEvents();
    EXPECT_FALSE(c->speaking);
    EXPECT_TRUE(host.last("stopQuibVoice"));
    untilTurnEnds();
    host.release("speakQuib", false);
    drainEvents();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(submitted(), QStringList({"cuéntame una historia"}));
    EXPECT_TRUE(c->listening);
}

TEST_F(Stopping, SwitchingOffMidTurnRunsNoLaterAction)
{
    serve(
        {R"({"say":"Abro enseguida.","actions":[{"type":"wait","arg":"5"},{"type":"open_url","arg":"example.org"},{"type":"type_text","arg":"hola"}],"continue":false})"});
    startTurn("abre example", [&] { return actingAfter("Abro enseguida."); });

    run(c->powerOff());
    untilTurnEnds();
    clock.advance(Millis(20000));
    drainEvents();
    EXPECT_TRUE(c->poweredOff);
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(host.last("typeText"));
    EXPECT_TRUE(host.last("stopInput"));
    EXPECT_FALSE(c->engine.running());
    EXPECT_FALSE(c->listening);
}

TEST(StopWords, AStopWordAloneAndQuibsOwnVoiceAreToldApart)
{
    struct Case {
        const char* heard;
        bool stop;
    };
    for (const Case& k : std::vector<Case>{{"para", true},
                                           {"¡Para!", true},
                                           {"BASTA.", true},
                                           {"cállate", true},
                                           {"callate", true},
                                           {"silencio", true},
                                           {"Stop", true},
                                           {"para, para", true},
                                           {"para la música", false},
                                           {"paraguas", false},
                                           {"", false},
                                           {"calla ya que me duele", false}})
        EXPECT_EQ(isStopWord(k.heard), k.stop) << k.heard;

    const QString saying = "Te cuento una historia muy larga sobre dragones.";
    EXPECT_TRUE(isOwnVoice("una historia muy larga", saying));
    EXPECT_TRUE(isOwnVoice("una historia muy lanza sobre", saying)); // misheard a little
    EXPECT_FALSE(isOwnVoice("para", saying));
    EXPECT_FALSE(isOwnVoice("abre el correo", saying));
    EXPECT_TRUE(isOwnVoice("para", "Voy a abrirla para ti.")); // said by Quib: not the user's stop
}
