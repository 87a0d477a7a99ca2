// The engine against the real inference server with its tiny models (tests/support/real_llama.h).
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/temp_paths.h"
#include "tests/support/real_llama.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Real time: the server's work is real, and no timer is waited out here.
class EngineRealServerTest : public ::testing::Test {
protected:
    // A skip returns from here before the engine exists. The test body is then not run, but
    // TearDown() still is, which is why it checks the pointer.
    void SetUp() override
    {
        if (!realLlamaDir())
            GTEST_SKIP() << kNoRealLlama;
        EngineSetup setup;
        setup.systemServers = {*realLlamaDir() + "/llama-server"};
        engine = std::make_unique<Engine>(*clock, paths, endpoints, setup);
    }
    void TearDown() override
    {
        if (engine)
            runTask(engine->stop());
    }
    // The file name serves as the model's id too. The tiny model is put at the path the engine
    // itself gives for the spec, so start() finds it there, and the port is checked because tests
    // use it to reach the server directly.
    void start(const QString& name)
    {
        ModelSpec spec;
        spec.id = name;
        spec.fileName = name;
        ASSERT_TRUE(placeTinyModel(name, engine->modelFile(spec)));
        runTask(engine->start(spec), std::chrono::seconds(60));
        ASSERT_TRUE(engine->port());
    }
    // The failure's text form, "" when `task` succeeds.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        // The result of a successful task is dropped. Exceptions not derived from std::exception
        // are not caught here.
        try {
            runTask(std::move(task));
        } catch (const std::exception& error) {
            return textFormOf(error);
        }
        return {};
    }

    // The engine is built from the three members above it and is declared last, so it is destroyed
    // before them.
    std::unique_ptr<Clock> clock = makeSystemClock();
    TempPaths paths;
    Endpoints endpoints;
    std::unique_ptr<Engine> engine;
};

} // namespace

TEST_F(EngineRealServerTest, MeasuresPromptAndReplySpeedAndWordsPerToken)
{
    start("tiny-scripted.gguf");
    const ModelSpeed speed = runTask(engine->measureSpeed());
    EXPECT_GT(speed.promptTokensPerSec, 0);
    EXPECT_GT(speed.tokensPerSec, 0);
    // A byte-level vocabulary gives a few characters per token: between 0.1 and 1 word.
    EXPECT_GT(speed.wordsPerToken, 0.1);
    EXPECT_LT(speed.wordsPerToken, 1);
    EXPECT_DOUBLE_EQ(speed.wordsPerSec(), speed.tokensPerSec * speed.wordsPerToken);
    std::printf("tiny-scripted here: %.0f prompt tokens/s, %.0f tokens/s, %.2f words/token\n",
                speed.promptTokensPerSec, speed.tokensPerSec, speed.wordsPerToken);

    // TearDown() will call stop() again on this engine, so stopping twice has to work.
    runTask(engine->stop());
    EXPECT_EQ(failureOf(engine->measureSpeed()), "Exception: La IA no está cargada");
}

TEST_F(EngineRealServerTest, CountsAConversationAsTheServerDoes)
{
    start("tiny-scripted.gguf");
    // Accents and an emoji make bytes, characters and tokens differ, so a count based on anything
    // but the server's own tokens would be unlikely to match.
    const std::vector<Message> messages{{"system", "Eres Quib. Hablas siempre en español."},
                                        {"user", "¿Qué tiempo hace hoy en Bilbao? 🌧️"}};
    // Counted before the chat request, then compared with the number the reply reports for the
    // same messages. The lower bound of 10 keeps two zeros from passing as agreement.
    const int counted = runTask(engine->promptTokens(messages));
    nlohmann::ordered_json schema;
    schema["type"] = "object";
    const ChatReply reply = runTask(engine->chatReply(messages, schema));
    EXPECT_GT(counted, 10);
    EXPECT_EQ(reply.promptTokens, counted);
    EXPECT_FALSE(reply.cut);
    EXPECT_EQ(reply.content, R"({"say":"¡Hola! Soy Quib.","actions":[],"continue":false})");
}

TEST_F(EngineRealServerTest, StreamsAReplyHeldToTheSchema)
{
    EngineSetup setup;
    setup.systemServers = {*slotsReportingServer(paths.root())}; // asked directly below too
    // Replaces the engine from SetUp(), which has not been started yet. This must come before
    // start(), which works on whatever engine the member holds.
    engine = std::make_unique<Engine>(*clock, paths, endpoints, setup);
    start("tiny-scripted.gguf");
    nlohmann::ordered_json schema;
    schema["type"] = "object";
    schema["properties"]["say"]["type"] = "string";
    schema["properties"]["actions"]["type"] = "array";
    schema["properties"]["continue"]["type"] = "boolean";
    schema["required"] = {"say", "actions", "continue"};
    // Collects each view passed to the callback. A view holds the text so far, not just the new
    // piece, which is what the prefix check below depends on.
    QStringList seen;
    const std::vector<Message> messages{{"user", "hola"}};
    const ChatReply reply =
        runTask(engine->chatReply(messages, schema, [&seen](const QString& soFar) { seen << soFar; }),
                std::chrono::seconds(120));
    EXPECT_EQ(reply.content, R"({"say":"¡Hola! Soy Quib.","actions":[],"continue":false})");
    EXPECT_GT(reply.promptTokens, 0);
    EXPECT_GE(reply.promptEvaluated, 0);
    // Each view grows from the one before (how many there are depends on how the bytes arrive).
    ASSERT_FALSE(seen.isEmpty());
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].startsWith(seen[i - 1]));
    // Trimmed, so whitespace around the last view makes no difference to the comparison.
    EXPECT_EQ(seen.last().trimmed(), reply.content);

    // The server sends such a reply as one event per token, the schema held.
    nlohmann::ordered_json body;
    // Sent past the engine, straight to the server's port, to see the raw events that the engine's
    // callback may receive joined together.
    body["messages"] = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "hola"}}});
    body["response_format"] = {{"type", "json_schema"},
                               {"json_schema", {{"name", "quib"}, {"strict", true}, {"schema", schema}}}};
    body["stream"] = true;
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(*engine->port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Declared after the manager, so the reply is deleted first, while the manager that created it
    // still exists.
    std::unique_ptr<QNetworkReply> raw(http.post(request, QByteArray::fromStdString(body.dump())));
    ASSERT_TRUE(pumpUntil([&] { return raw->isFinished(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(raw->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/event-stream"));
    // Counts the content markers in the raw stream. More than five shows that the reply came in
    // pieces and not as one block.
    EXPECT_GT(raw->readAll().count("\"delta\":{\"content\""), 5);
}

TEST_F(EngineRealServerTest, AnAbortedRequestStopsTheServerGenerating)
{
    EngineSetup setup;
    // The check at the end reads "/slots", so the engine needs the server variant that reports
    // them.
    setup.systemServers = {*slotsReportingServer(paths.root())};
    engine = std::make_unique<Engine>(*clock, paths, endpoints, setup);
    // This model never closes its "say": unstopped, it writes until the token limit.
    start("tiny-runaway.gguf");
    int pieces = 0;
    Engine& e = *engine;
    const std::vector<Message> messages{{"user", "hola"}};
    EXPECT_THROW(runTask(e.chatReply(messages, nlohmann::ordered_json::object(),
                                     [&](const QString&) {
                                         // The abort comes from inside the streaming callback, at
                                         // the first piece. Counting keeps it to a single call
                                         // even if more pieces arrive.
                                         if (++pieces == 1)
                                             e.abortChat();
                                     }),
                         std::chrono::seconds(120)),
                 TurnCancelled);

    QNetworkAccessManager http;
    const QUrl slotsUrl(QStringLiteral("http://127.0.0.1:%1/slots").arg(*engine->port()));
    nlohmann::json slot;
    QElapsedTimer waited;
    waited.start();
    // The server may notice the dropped connection a little later, so it is asked repeatedly, for
    // up to 30 s. A missing "is_processing" counts as still busy. Parsing without exceptions turns
    // a bad answer into a non-array, which is passed over and asked for again.
    do {
        std::unique_ptr<QNetworkReply> answer(http.get(QNetworkRequest(slotsUrl)));
        pumpUntil([&] { return answer->isFinished(); });
        const auto all = nlohmann::json::parse(answer->readAll().toStdString(), nullptr, false);
        if (all.is_array() && !all.empty())
            slot = all[0];
    } while ((!slot.is_object() || slot.value("is_processing", true)) && waited.elapsed() < 30000);
    ASSERT_TRUE(slot.is_object());
    EXPECT_FALSE(slot.value("is_processing", true));
    const auto next = slot.value("next_token", nlohmann::json::object());
    // The defaults are chosen to fail: a missing "n_remain" reads as 0 and a missing "n_decoded"
    // as the full limit. Tokens left over and fewer decoded than the limit show that the abort
    // ended the generation, not the limit.
    EXPECT_GT(next.value("n_remain", 0), 0) << slot.dump();
    EXPECT_LT(next.value("n_decoded", Engine::kReplyTokens), Engine::kReplyTokens) << slot.dump();
}
