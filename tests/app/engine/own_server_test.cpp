// The user's own model server: the address typed, and how requests to it fare when it refuses,
// is busy or lacks a model (a scripted server on loopback, virtual time).
#include "app/services/engine/chat_client.h"
#include "app/services/engine/engine.h"
#include "app/services/engine/server_check.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/app/engine/scripted_http.h"
#include "tests/fakes/temp_paths.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Both functions take the text exactly as typed, so neither may rely on the other having tidied it
// first. A failed check prints the typed address, which identifies the row.
TEST(OwnServerAddress, BaseUrlAndTheUnencryptedInternetWarning)
{
    struct Row {
        QString typed;
        // Empty when the text is refused as an address. The table has three such cases: a scheme
        // other than http or https, no scheme, and nothing typed. None of them raises the warning.
        QString base;
        bool warned;
    };
    // The base is trimmed, its scheme and host are put in lower case, a user and password are
    // dropped, and "/v1" is added unless the path already ends in it: "/api/" gives "/api/v1",
    // while "/v1/" stays "/v1". The warning needs plain http and a host outside the local network.
    // The private 172 block ends at a second number of 31, so 172.20 passes and 172.32 warns. A
    // bare name, ".local" and ".lan" count as local, and so do the fd and fe80 IPv6 ranges.
    const std::vector<Row> rows = {
        {"http://192.168.1.20:8080", "http://192.168.1.20:8080/v1", false},
        {"http://192.168.1.20:8080/v1/", "http://192.168.1.20:8080/v1", false},
        {"  HTTPS://Gpu.Example.org:8443/v1  ", "https://gpu.example.org:8443/v1", false},
        {"https://gpu.example.org/api/", "https://gpu.example.org/api/v1", false},
        {"http://localhost:11434", "http://localhost:11434/v1", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1", false},
        {"http://10.1.2.3", "http://10.1.2.3/v1", false},
        {"http://172.20.0.5:8000", "http://172.20.0.5:8000/v1", false},
        {"http://172.32.0.5:8000", "http://172.32.0.5:8000/v1", true},
        {"http://[fd12::1]:8080", "http://[fd12::1]:8080/v1", false},
        {"http://[fe80::1]:8080", "http://[fe80::1]:8080/v1", false},
        {"http://[2001:db8::1]:8080", "http://[2001:db8::1]:8080/v1", true},
        {"http://gpubox:8080", "http://gpubox:8080/v1", false},
        {"http://gpubox.local:8080", "http://gpubox.local:8080/v1", false},
        {"http://gpubox.lan:8080", "http://gpubox.lan:8080/v1", false},
        {"http://gpu.example.org:8080", "http://gpu.example.org:8080/v1", true},
        {"http://8.8.8.8", "http://8.8.8.8/v1", true},
        {"http://user:pw@gpu.example.org", "http://gpu.example.org/v1", true},
        {"ftp://gpu.example.org", "", false},
        {"gpu.example.org:8080", "", false},
        {"", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(serverBaseUrl(row.typed), row.base) << row.typed;
        EXPECT_EQ(crossesInternetUnencrypted(row.typed), row.warned) << row.typed;
    }
}

// The body of a finished completion with one choice. `content` is itself JSON text and goes in as
// a string, so dump() escapes its quotes and the client has to parse twice: first the envelope,
// then the reply.
QByteArray chatAnswer(const char* content)
{
    nlohmann::json answer;
    answer["choices"] = nlohmann::json::array({{{"message", {{"content", content}}}, {"finish_reason", "stop"}}});
    return QByteArray::fromStdString(answer.dump());
}

nlohmann::ordered_json replySchema()
{
    nlohmann::ordered_json schema;
    schema["type"] = "object";
    schema["properties"]["say"]["type"] = "string";
    schema["required"] = {"say"};
    // This is what makes a reply with an additional key invalid. The plain JSON test below relies
    // on it when it answers with "extra".
    schema["additionalProperties"] = false;
    return schema;
}

class OwnServerTest : public ::testing::Test {
protected:
    // Runs `task` in virtual time until it ends; its failure's message, "" after a success.
    template <typename T> QString run(QCoro::Task<T> task, T* result = nullptr)
    {
        // Wraps a task with a value into one without, so both kinds go through the overload below.
        // The task and the pointer are passed as parameters because those are kept in the
        // coroutine's own frame, while captures would belong to the temporary lambda object.
        return run([](QCoro::Task<T> t, T* out) -> QCoro::Task<> {
            // If the task throws, the copy below is not reached and the caller's result keeps what
            // it held before.
            T value = co_await std::move(t);
            if (out)
                *out = std::move(value);
        }(std::move(task), result));
    }
    // A Task<> would match the template too, with T as void. Overload resolution prefers this
    // plain function, which also ends the forwarding from the template.
    QString run(QCoro::Task<> task)
    {
        auto state = launch(std::move(task));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning QString cannot do.
        EXPECT_TRUE(pumpTimers(clock, [&] { return state->done; }));
        if (!state->error)
            return {};
        // Rethrowing is the way to get from the stored exception pointer to a typed one. An
        // exception that is not a QuibError leaves run() and fails the test.
        try {
            std::rethrow_exception(state->error);
        } catch (const QuibError& error) {
            // Checked here once, so each test that compares a sentence also proves that the
            // failure was classed as the own server's.
            EXPECT_EQ(error.kind(), Failure::ownServer) << error.message();
            return error.message();
        }
    }
    // The address is given with "/v1/" on purpose: the requests must still arrive at
    // "/v1/chat/completions", without a doubled part. The link is dereferenced unchecked, so the
    // address has to be one that ownServer() accepts.
    void connect(const ScriptedHttp& server, QString model = "qwen-big", QString key = "k-123")
    {
        OwnServer own;
        own.address = server.address() + "/v1/";
        own.model = std::move(model);
        client.connectTo(*ServerLink::ownServer(own, key));
    }
    // The server as the sentences name it: host and port, without scheme or path.
    QString host(const ScriptedHttp& server) const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    // Members are built in the order declared, so the clock has to stay above the client that is
    // constructed from it.
    FakeClock clock;
    ChatClient client{clock};
};

// The request carries the key and the model's name; every failure a person can act on is one
// sentence of its own.
TEST_F(OwnServerTest, FailuresAreSentencesThePersonCanActOn)
{
    struct Row {
        int status;
        QString sentence; // %1: host
    };
    // 401 and 403 share one sentence because the remedy is the same. A status of 0 makes
    // ScriptedHttp keep silent, so that row ends when virtual time reaches the client's limit,
    // without a real wait.
    const std::vector<Row> rows = {
        {401, "Tu servidor %1 no acepta la clave. Revísala en Ajustes > Motor."},
        {403, "Tu servidor %1 no acepta la clave. Revísala en Ajustes > Motor."},
        {404, "Tu servidor %1 no tiene el modelo «qwen-big». Elige otro en Ajustes > Motor."},
        {429, "Tu servidor %1 está ocupado. Espera un poco y vuelve a intentarlo."},
        {500, "Tu servidor %1 ha dado un error (HTTP 500). En Ajustes > Más tienes el registro con los detalles."},
        // No answer within the turn's time limit.
        {0, "Tu servidor %1 tarda demasiado en responder. Prueba con un modelo más ligero o inténtalo más tarde."},
    };
    for (const Row& row : rows) {
        // A new server for each row, so requests() starts empty and the port in the expected
        // sentence is this row's. The client is the same throughout and is pointed at the new
        // server by connect().
        ScriptedHttp server([&](const ScriptedHttp::Request&) {
            return ScriptedHttp::Response{row.status, R"({"error":{"message":"no"}})"};
        });
        connect(server);
        ChatReply reply;
        EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply), row.sentence.arg(host(server)));
        // Fatal, because front() on an empty vector is undefined behaviour.
        ASSERT_FALSE(server.requests().empty());
        const auto& sent = server.requests().front();
        EXPECT_EQ(sent.path, "/v1/chat/completions");
        EXPECT_EQ(sent.headers.value("authorization"), "Bearer k-123");
        EXPECT_EQ(nlohmann::json::parse(sent.body.toStdString()).value("model", ""), "qwen-big");
    }

    // Nothing listens there any more.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe then leaves a port number on
    // which nobody listens, so the connection fails instead of waiting for an answer.
    probe.listen(QHostAddress::LocalHost, 0);
    const int closed = probe.serverPort();
    probe.close();
    OwnServer gone;
    gone.address = QStringLiteral("http://127.0.0.1:%1").arg(closed);
    client.connectTo(*ServerLink::ownServer(gone, {}));
    ChatReply reply;
    EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply),
              QStringLiteral("No me llega respuesta de 127.0.0.1:%1. Comprueba que el servidor está encendido y que la "
                             "dirección de Ajustes > Motor es la correcta.")
                  .arg(closed));
}

TEST_F(OwnServerTest, ABusyServerIsAskedAgainAfterAWaitThatGrows)
{
    int calls = 0;
    ScriptedHttp server([&](const ScriptedHttp::Request&) {
        // The counter goes up before the comparison: calls 1 and 2 get a 503, call 3 gets the
        // answer.
        return ++calls <= 2 ? ScriptedHttp::Response{503, R"({"error":"busy"})"}
                            : ScriptedHttp::Response{200, chatAnswer(R"({"say":"hola"})")};
    });
    connect(server);
    // Read from the fake clock, so the waits of 1000 and 2000 ms add up to 3000 without the test
    // sleeping.
    const qint64 before = clock.monotonicMs();
    ChatReply reply;
    EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply), "");
    EXPECT_EQ(reply.content, R"({"say":"hola"})");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_GE(clock.monotonicMs() - before, 3000); // 1 s, then 2 s

    // Busy four times: three more tries, then the person is told.
    calls = -10;
    // The counter restarts at -10, so the next four calls make it -9 to -6, all within the busy
    // range. The server keeps its earlier requests, hence the difference against this count.
    const size_t sent = server.requests().size();
    EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply),
              QStringLiteral("Tu servidor %1 está ocupado. Espera un poco y vuelve a intentarlo.").arg(host(server)));
    EXPECT_EQ(server.requests().size() - sent, 4u);
}

// A stand-in that refuses "json_schema" with a 400, as servers without structured output do:
// it is asked for plain JSON, from then on, and the reply is held to the schema here.
TEST_F(OwnServerTest, AServerThatRefusesJsonSchemaGetsPlainJsonCheckedHere)
{
    // The script reads this by reference at each request, so changing it later changes the next
    // answer.
    QByteArray content = R"({"say":"hola"})";
    ScriptedHttp server([&](const ScriptedHttp::Request& request) {
        const auto body = nlohmann::json::parse(request.body.toStdString());
        if (body["response_format"]["type"] == "json_schema")
            return ScriptedHttp::Response{400,
                                          R"({"error":{"message":"Unsupported response_format type json_schema"}})"};
        return ScriptedHttp::Response{200, chatAnswer(content.constData())};
    });
    connect(server);
    ChatReply reply;
    EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply), "");
    EXPECT_EQ(reply.content, R"({"say":"hola"})");
    // One refused request and its repetition. The person sees no failure, since run() returned "".
    ASSERT_EQ(server.requests().size(), 2u);
    // The whole object is compared, so no remnant of the schema may stay in the repeated request.
    EXPECT_EQ(nlohmann::json::parse(server.requests()[1].body.toStdString())["response_format"],
              nlohmann::json({{"type", "json_object"}}));

    // Remembered: the next request goes straight to plain JSON, and a reply off the schema is
    // not taken for one.
    content = R"({"say":"hola","extra":1})";
    EXPECT_EQ(run(client.chatReply({{"user", "hola"}}, replySchema()), &reply),
              QStringLiteral("Tu servidor %1 ha respondido sin seguir el formato que le pido. Prueba con otro modelo "
                             "en Ajustes > Motor.")
                  .arg(host(server)));
    // Just one more than before: the refused format was not tried again, and the reply that broke
    // the schema was not asked for a second time.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(OwnServerTest, ModelListAndContextFromTheServer)
{
    bool listed = true;
    ScriptedHttp server([&](const ScriptedHttp::Request& request) {
        if (request.path == "/v1/models")
            return listed ? ScriptedHttp::Response{200, R"({"data":[{"id":"qwen-big"},{"id":"llama-70b"}]})"}
                          : ScriptedHttp::Response{404, "not found", "text/plain"};
        // At the server's root, not below "/v1", although connect() gives an address that ends in
        // "/v1/".
        if (request.path == "/props")
            return ScriptedHttp::Response{200, R"({"default_generation_settings":{"n_ctx":32768}})"};
        return ScriptedHttp::Response{404, ""};
    });
    OwnServer own;
    own.address = server.address();
    QStringList models;
    EXPECT_EQ(run(listServerModels(clock, own, "k"), &models), "");
    EXPECT_EQ(models, QStringList({"qwen-big", "llama-70b"}));
    listed = false; // a server without a list: the model is typed by hand
    // A 404 for the list counts as success with no models, so the "" here comes with an empty list
    // that replaces the two names from the first call.
    EXPECT_EQ(run(listServerModels(clock, own, "k"), &models), "");
    EXPECT_TRUE(models.isEmpty());

    connect(server);
    std::optional<int> context;
    EXPECT_EQ(run(client.serverContext(), &context), "");
    EXPECT_EQ(context, 32768);
}

// The prompt's budget: the context the server tells, else the one of the settings, less the
// reply's room.
TEST_F(OwnServerTest, ThePromptBudgetFollowsTheServersContext)
{
    QByteArray props = R"({"default_generation_settings":{"n_ctx":2048}})";
    ScriptedHttp server([&](const ScriptedHttp::Request& request) {
        // Once `props` is emptied, this path falls through to the 404 below.
        if (request.path == "/props" && !props.isEmpty())
            return ScriptedHttp::Response{200, props};
        return ScriptedHttp::Response{404, ""};
    });
    TempPaths paths;
    Endpoints endpoints;
    Engine engine(clock, paths, endpoints);
    OwnServer own;
    own.address = server.address();
    // Differs from the 2048 the server reports, so the budget shows which of the two was used.
    own.contextTokens = 8192;
    EXPECT_EQ(run(engine.useOwnServer(own, {})), "");
    int budget = 0;
    EXPECT_EQ(run(engine.promptBudgetTokens(), &budget), "");
    EXPECT_EQ(budget, 2048 - Engine::kReplyTokens);
    props.clear(); // a server that does not tell
    // The same settings again; what changed is the answer to "/props". The budget therefore moves
    // from one based on 2048 to one based on 8192.
    EXPECT_EQ(run(engine.useOwnServer(own, {})), "");
    EXPECT_EQ(run(engine.promptBudgetTokens(), &budget), "");
    EXPECT_EQ(budget, 8192 - Engine::kReplyTokens);
}

} // namespace
