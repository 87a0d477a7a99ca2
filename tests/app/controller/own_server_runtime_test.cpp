// The runtime with the user's own server chosen: nothing local runs, the key of the secret store
// goes with every request, failures are told; switching back starts the local engine.
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/app/engine/scripted_http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quib;
using namespace quib::test;

namespace {

// The scripted server `own` stands for the user's server and reads `status` at each request, so a
// test changes the outcome of the next turn by assigning it between two submits.
class OwnServerRuntime : public ControllerFixture {
protected:
    QStringList systemServers() const override { return {qEnvironmentVariable("QUIB_STANDIN_SERVER")}; }

    void SetUp() override
    {
        ControllerFixture::SetUp();
        secrets.key = "k-77";
        // Changed through update so that the values reach the store: the first test makes a second
        // controller, which knows the name, the model and the own server from there alone.
        c->settings.update([&] {
            c->settings.name = "Ana";
            c->settings.modelId = "lite";
            c->settings.onboarded = true;
            c->settings.useOwnServer = true;
            c->settings.ownServer.address = own.address();
            c->settings.ownServer.model = "qwen-big";
            c->settings.listen = false;
        });
        c->settings.speak = false;
        c->phase = Phase::ready;
        c->notifyListeners();
        drainEvents();
    }
    // What the local engine needs before it can start: the replies file named in the environment,
    // and a model file of exactly the size its spec gives, made by resize without writing the
    // contents.
    void placeLocalModel()
    {
        QFile replies(paths.cacheDir() + "/replies.json");
        ASSERT_TRUE(replies.open(QIODevice::WriteOnly));
        replies.write(R"([{"content":"Vale."}])");
        replies.close();
        qputenv("QUIB_STANDIN_REPLIES", replies.fileName().toLocal8Bit());
        const ModelSpec lite = *modelById("lite");
        QDir().mkpath(QFileInfo(c->engine.modelFile(lite)).absolutePath());
        QFile model(c->engine.modelFile(lite));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(lite.sizeBytes));
    }
    // A failed ASSERT in here returns from this helper and not from the test, which goes on with
    // its own checks.
    void run(QCoro::Task<> task)
    {
        auto state = launch(std::move(task));
        ASSERT_TRUE(pumpTimers(clock, [&] { return state->done; }));
        ASSERT_EQ(state->failure(), "");
    }
    // Requests to other paths are left out, so the count is that of the chat requests.
    std::vector<ScriptedHttp::Request> chats() const
    {
        std::vector<ScriptedHttp::Request> out;
        for (const auto& request : own.requests())
            if (request.path == "/v1/chat/completions")
                out.push_back(request);
        return out;
    }

    int status = 200;
    ScriptedHttp own{[this](const ScriptedHttp::Request& request) {
        if (request.path != "/v1/chat/completions")
            return ScriptedHttp::Response{404, ""};
        if (status != 200)
            return ScriptedHttp::Response{status, R"({"error":"no"})"};
        nlohmann::json answer;
        // The content is itself JSON in a string: a line to say, no actions, and continue false,
        // so one request is enough for the whole turn.
        answer["choices"] = nlohmann::json::array(
            {{{"message", {{"content", R"({"say":"Desde tu servidor.","actions":[],"continue":false})"}}}}});
        return ScriptedHttp::Response{200, QByteArray::fromStdString(answer.dump())};
    }};
};

} // namespace

TEST_F(OwnServerRuntime, ATypedTurnIsAnsweredByTheOwnServerWithItsKeyAndNothingLocalRuns)
{
    // No model file and no engine here: the next start still goes straight to the assistant.
    makeController();
    runTask(c->init());
    // The connection SetUp made went with the old controller; without a new one the answer would
    // not reach `recorded`.
    recordBubbles();
    EXPECT_EQ(c->phase, Phase::ready);
    drainEvents();
    EXPECT_TRUE(c->engine.usingOwnServer());
    EXPECT_FALSE(c->engine.running());
    // Both controllers share the fixture's store, so this is the total since SetUp: one read, made
    // before the first turn.
    EXPECT_EQ(secrets.reads, 1);

    run(c->submit("hola"));
    EXPECT_TRUE(recorded.contains("Desde tu servidor.")) << recorded.join(" | ");
    ASSERT_EQ(chats().size(), 1u);
    EXPECT_EQ(chats()[0].headers.value("authorization"), "Bearer k-77");
    EXPECT_EQ(nlohmann::json::parse(chats()[0].body.toStdString()).value("model", ""), "qwen-big");
    EXPECT_EQ(c->ownServerStatus, "");
    EXPECT_FALSE(QFileInfo::exists(c->engine.engineDir()));
}

TEST_F(OwnServerRuntime, ARefusedKeyIsToldInTheBubbleAndKeptForTheSettings)
{
    run(c->_startRuntime(false));
    QStringList told;
    // Connected after the start, so the list holds just what the two turns change: the sentence at
    // the 401, then the empty text once an answer comes through.
    QObject::connect(c.get(), &QuibController::ownServerStatusChanged, [&](const QString& s) { told << s; });
    status = 401;
    run(c->submit("hola"));
    const QString sentence =
        QStringLiteral("Tu servidor 127.0.0.1:%1 no acepta la clave. Revísala en Ajustes > Motor.").arg(own.port());
    EXPECT_TRUE(recorded.contains(sentence)) << recorded.join(" | ");
    EXPECT_EQ(c->ownServerStatus, sentence);
    status = 200;
    run(c->submit("hola"));
    EXPECT_EQ(told, QStringList({sentence, ""}));
}

TEST_F(OwnServerRuntime, SwitchingStopsOneEngineAndStartsTheOther)
{
    placeLocalModel();
    // SetUp left the own server chosen, so it has to be switched off before the start for the
    // local engine to run at all.
    c->settings.update([&] { c->settings.useOwnServer = false; });
    run(c->_startRuntime(false));
    ASSERT_TRUE(c->engine.running());

    c->openSettings();
    c->settings.update([&] { c->settings.useOwnServer = true; });
    run(c->closeSettings());
    EXPECT_FALSE(c->engine.running());
    EXPECT_TRUE(c->engine.usingOwnServer());

    c->openSettings();
    c->settings.update([&] { c->settings.useOwnServer = false; });
    run(c->closeSettings());
    EXPECT_TRUE(c->engine.running());
    EXPECT_FALSE(c->engine.usingOwnServer());
    // TearDown drains events and drops the controller but awaits no stop, so the local server is
    // stopped here, while the clock can still be pumped.
    run(c->engine.stop());
}
