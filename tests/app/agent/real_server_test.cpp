// Turns against the real inference server with its tiny models (see tests/support/real_llama.h).
#include "app/services/agent/turn_messages.h"
#include "app/services/errors.h"
#include "tests/app/agent/agent_fixture.h"
#include "tests/support/real_llama.h"
#include "tests/support/run_task.h"

#include <QRandomGenerator>

using namespace quib;
using namespace quib::test;

namespace {

class RealServerTest : public ::testing::Test {
protected:
    RealServerTest() { settings.load(); }
    void SetUp() override
    {
        if (!realLlamaDir())
            GTEST_SKIP() << kNoRealLlama;
        Native::attach(host.appEnd());
        Native::init();
    }
    void TearDown() override
    {
        if (engine_)
            runTask(engine_->stop());
        Native::detach();
    }

    // Starts the real server on tiny model `name`.
    void start(const QString& name)
    {
        EngineSetup setup;
        setup.systemServers = {*realLlamaDir() + "/llama-server"};
        engine_ = std::make_unique<Engine>(clock, paths, settings.endpoints, setup);
        agent_ = std::make_unique<Agent>(*engine_, settings, controller, clock, network);
        model.fileName = name;
        ASSERT_TRUE(placeTinyModel(name, engine_->modelFile(model)));
        runTask(engine_->start(model), std::chrono::seconds(60));
        ASSERT_TRUE(engine_->port());
    }

    MemoryPreferences preferences;
    Settings settings{preferences};
    // Real time: the server's work is real, and no timer is waited out here.
    std::unique_ptr<Clock> systemClock = makeSystemClock();
    Clock& clock = *systemClock;
    FakeAgentController controller;
    FakeHost host;
    QNetworkAccessManager network;
    TempPaths paths;
    ModelSpec model;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Agent> agent_;
};

// Spanish words of the lengths a screen reading brings, with digits and punctuation mixed in.
QString screenText(int seed, qsizetype chars)
{
    static const QStringList words{"Archivo", "Editar", "Ver", "Historial", "Marcadores", "Herramientas",
                                   "Ayuda", "Nueva", "pestaña", "Buscar", "con", "Google", "o", "introducir",
                                   "dirección", "12:45", "Correo", "(3)", "Configuración", "Descargas",
                                   "Más", "información", "sobre", "esta", "página", "Aceptar", "Cancelar"};
    QRandomGenerator random{quint32(seed)};
    QString out;
    while (out.size() < chars)
        out += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
    return out.left(chars);
}

} // namespace

TEST_F(RealServerTest, AReplyCutAtTheTokenLimitIsSaidWithoutItsJsonAndRunsNothing)
{
    // This model starts {"say":"¡Hola! Soy Quib… and never closes its text: 350 tokens, a few
    // seconds (many more on a busy machine).
    start("tiny-runaway.gguf");
    runTask(agent_->handle("hola"), std::chrono::seconds(150));
    ASSERT_EQ(controller.said.size(), 1);
    const QString said = controller.said.first();
    EXPECT_TRUE(said.startsWith("¡Hola!")) << said.toStdString();
    EXPECT_FALSE(said.contains('{') || said.contains('"') || said.contains("say")) << said.toStdString();
    EXPECT_TRUE(controller.timers.empty());
    EXPECT_EQ(controller.events.count("thinking"), 1);   // one step: nothing ran, nothing continued
    EXPECT_EQ(agent_->history.back().content, said);
}

TEST_F(RealServerTest, TheWorstTurnIsCutDownToFitTheContextAndKeepsItsPromptAndRequest)
{
    start("tiny-scripted.gguf");   // the vocabulary of them all, and a short answer
    // Forty remembered facts of the longest kind, a long history, a long request and eight
    // screen readings.
    settings.update([&] {
        for (int i = 0; i < 40; ++i)
            settings.memory << QString("dato %1: ").arg(i) + screenText(1000 + i, 90);
    });
    for (int i = 0; i < 40; ++i)
        EXPECT_LE(settings.memory[i].size(), 100);
    std::vector<Message> history;
    for (int i = 0; i < 8; ++i)
        history.push_back({i % 2 ? "assistant" : "user", screenText(2000 + i, 600)});
    const Message request = agent_->_request(screenText(3000, 600));
    TurnMessages messages({"system", agent_->_system()}, history, request);
    for (int step = 0; step < 8; ++step) {
        messages.addReply(R"({"say":"Un momento, miro.","actions":[{"type":"look","arg":"qué hay"}],"continue":true})");
        messages.addResults({"PANTALLA (app: Firefox). Texto leído:\n" + screenText(step, 2500) + QChar(0x2026)});
    }
    Engine& engine = *engine_;
    const TurnMessages::Counter count = [&engine](std::vector<Message> m) { return engine.promptTokens(std::move(m)); };
    const int before = runTask(count(messages.messages()));
    EXPECT_GT(before, Engine::kPromptBudgetTokens);

    runTask(messages.fit(Engine::kPromptBudgetTokens, count));
    const int after = runTask(count(messages.messages()));
    EXPECT_LE(after, Engine::kPromptBudgetTokens);
    EXPECT_EQ(messages.messages().front().content, agent_->_system());
    EXPECT_EQ(messages.messages()[1].content, request.content);   // every earlier exchange gave way

    // The server takes the whole prompt, and counts it as we did.
    const auto answer = runTask(engine_->chatReply(messages.messages(), agent_->_schema()), std::chrono::seconds(120));
    EXPECT_EQ(answer.promptTokens, after);
    std::printf("worst turn: %d tokens before, %d after fitting (budget %d)\n", before, after,
                Engine::kPromptBudgetTokens);
}
