#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "tests/app/engine/engine_fixture.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace quib;
using namespace quib::test;

namespace {

class EngineServerTest : public EngineFixture {
protected:
    // The stand-in is the one server that the engine finds.
    EngineServerTest() { defaultSetup.systemServers = {standinServer()}; }

    // Starts the stand-in and checks that it came up.
    void startReady()
    {
        // run turns a thrown failure into text, so "" means that the start completed. A port is
        // expected only once the server is ready.
        ASSERT_EQ(run(engineWithModel().start(tinyModel())), "");
        ASSERT_TRUE(engine().port().has_value());
    }
    // Sends one fixed user message with a minimal schema. Returns the failure text, "" on success,
    // and hands the answer out through reply when the caller passes one.
    QString chat(QString* reply = nullptr)
    {
        return chatFailure(engine().chat({{"user", "hola"}}, {{"type", "object"}}), reply);
    }
};

TEST_F(EngineServerTest, StartsTheServerWithItsCommandLineAndWaitsUntilHealthy)
{
    // The delay makes the first probe meet a server that is still loading, which is why at least
    // two health requests are expected below.
    standin.set("QUIB_STANDIN_HEALTH_DELAY_MS", QStringLiteral("300"));
    // Far more than a pipe holds: a server whose output is not drained would block on it.
    standin.set("QUIB_STANDIN_STDOUT_BYTES", QString::number(4 << 20));
    startReady();
    const QStringList args = standin.args();
    // The list is compared whole, so the order of the arguments counts too. The port is taken from
    // the engine because it is picked anew for a start.
    EXPECT_EQ(args, (QStringList{"-m", engine().modelFile(tinyModel()), "--host", "127.0.0.1",
                                 "--port", QString::number(*engine().port()), "-c", "4096",
                                 "-ngl", "99", "--no-webui", "--parallel", "1"}));
    EXPECT_GE(standin.healthRequests(), 2);  // it said "Loading model" first
    EXPECT_TRUE(engine().running());
    EXPECT_TRUE(processAlive(standin.pid()));
    run(engine().stop());
}

// The message keeps at most three lines of stderr and turns line ends into spaces. "solo\n"
// becomes "solo " with a trailing space, text without a newline gets none, and of four lines the
// fourth is dropped together with the space before it.
TEST_F(EngineServerTest, AServerThatExitsWhileStartingReportsItsFirstErrorLines)
{
    struct Row {
        const char* stderrText;
        QString message;
    };
    const QString prefix = QStringLiteral("Exception: El motor de IA se cerró al iniciar. ");
    for (const Row& row : std::vector<Row>{
             {"uno\ndos\ntres\ncuatro\n", prefix + "uno dos tres"},
             {"", prefix},
             {"solo\n", prefix + "solo "},
             {"línea con acento ñ", prefix + QStringLiteral("línea con acento ñ")},
         }) {
        standin.set("QUIB_STANDIN_EXIT_STDERR", QString::fromUtf8(row.stderrText));
        EXPECT_EQ(run(engineWithModel().start(tinyModel())), row.message);
        // A failed start has to leave neither a process nor a port behind, or the next row would
        // begin from a stale state.
        EXPECT_FALSE(engine().running());
        EXPECT_FALSE(engine().port().has_value());
    }
    standin.unset("QUIB_STANDIN_EXIT_STDERR");
    QFile::remove(engine().modelFile(tinyModel()));
    // The old engine goes first, so that the one used below is made from the new setup.
    engine_.reset();
    EngineSetup setup = noSystemServers();
    setup.systemServers = {standinServer()};
    Engine& e = engine(setup);
    // The engine does not report the missing file in words of its own; the server's stderr line is
    // what reaches the user, its newline again turned into a space.
    EXPECT_EQ(run(e.start(tinyModel())),
              prefix + "error: failed to load model '" + e.modelFile(tinyModel()) + "' ");
}

TEST_F(EngineServerTest, APortTakenMeanwhileIsTriedAgainOnANewOneThreeTimesInAll)
{
    // Stays in scope for the whole test, so the port remains occupied through both starts.
    // Listening on port 0 lets the system choose a free one.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const int taken = squatter.serverPort();
    int picks = 0;
    EngineSetup setup = defaultSetup;
    // Picks 1 and 2 return the occupied port and pick 3 a free one, so the start succeeds on its
    // last allowed attempt.
    setup.pickPort = [&] { return ++picks < 3 ? taken : freeLoopbackPort(); };
    // With a custom setup the model file is written by hand, before the start that needs it.
    writeFile(engine(setup).modelFile(tinyModel()), QByteArray(16, 'm'));
    EXPECT_EQ(run(engine().start(tinyModel())), "");
    EXPECT_EQ(picks, 3);
    EXPECT_NE(engine().port(), std::optional<int>(taken));
    EXPECT_TRUE(engine().port());
    run(engine().stop());

    // Taken every time: the third exit is reported.
    picks = -10;
    // Starting from -10, three picks give -9, -8 and -7, all below 3, so each attempt gets the
    // occupied port. The server's own bind error is then reported.
    EXPECT_EQ(run(engine().start(tinyModel())),
              QString("Exception: El motor de IA se cerró al iniciar. error: couldn't bind HTTP "
                      "server socket, "
                      "hostname: 127.0.0.1, port: %1 ")
                  .arg(taken));
    // Exactly three picks were made: a fourth attempt would leave -6.
    EXPECT_EQ(picks, -7);
    EXPECT_FALSE(engine().running());
}

TEST_F(EngineServerTest, StartWithoutAServer)
{
    // With no server to be found the start fails with a message of its own, before there is any
    // process whose output could be quoted.
    EXPECT_EQ(run(engine(noSystemServers()).start(tinyModel())), "Exception: Falta el motor de IA");
    // This file exists but holds plain text, so the engine finds a candidate that cannot be run.
    const QString notAProgram = paths.root() + QStringLiteral("/llama-server");
    writeFile(notAProgram, "not a program");
    engine_.reset();
    EngineSetup setup = noSystemServers();
    setup.systemServers = {notAProgram};
    const QString failure = run(engine(setup).start(tinyModel()));
    // Only the prefix is fixed here; the rest of the text is left open.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: "))) << failure;
    EXPECT_FALSE(engine().running());
}

// Probes every 400 ms until 240 s have passed, then stops the server.
TEST_F(EngineServerTest, AServerThatNeverBecomesHealthyIsStoppedAfter240Seconds)
{
    standin.set("QUIB_STANDIN_NEVER_HEALTHY", QStringLiteral("1"));
    const qint64 startMs = clock.monotonicMs();
    // launch returns while the start is still under way, so the loop below can drive the clock and
    // watch the probes.
    auto running = launch(engineWithModel().start(tinyModel()));
    std::optional<qint64> firstProbeMs;
    // The predicate has a second job: it notes the clock time at which the first probe is seen,
    // which the expected count is worked out from.
    ASSERT_TRUE(pumpTimers(clock, [&] {
        if (!firstProbeMs && standin.healthRequests() > 0)
            firstProbeMs = clock.monotonicMs();
        return running->done;
    }));
    EXPECT_EQ(running->failure(), "Exception: El modelo tardó demasiado en cargar");
    // The start must not give up before the 240 s are over, and may take up to 3 s more on the
    // clock to finish.
    const qint64 elapsed = clock.monotonicMs() - startMs;
    EXPECT_GE(elapsed, 240000);
    EXPECT_LE(elapsed, 240000 + 3000);
    // One probe per 400 ms from the first that reached the server (those refused while it came
    // up are not seen); a probe slowed down by a busy machine may be abandoned.
    const qint64 expected = (startMs + 240000 - *firstProbeMs) / 400 + 1;
    // Were the first probe seen 400 ms after the start, expected would be 239600 / 400 + 1 = 600,
    // and between 480 and 601 probes would pass.
    EXPECT_GE(standin.healthRequests(), expected * 8 / 10);
    EXPECT_LE(standin.healthRequests(), expected + 1);
    EXPECT_FALSE(engine().running());
    // The pid is polled, since the process may vanish a little after the start has reported its
    // failure.
    EXPECT_TRUE(pumpUntil([&] { return !processAlive(standin.pid()); }));
}

TEST_F(EngineServerTest, AHealthCheckThatDoesNotAnswerIsAbandonedAfterTwoSeconds)
{
    // The first three health requests get no answer and the fourth does, which makes the total of
    // 4 checked at the end.
    standin.set("QUIB_STANDIN_HEALTH_STALL", QStringLiteral("3"));
    auto running = launch(engineWithModel().start(tinyModel()));
    // Probes refused while the server comes up cost 400 ms each: count from the first answered.
    std::optional<qint64> firstProbeMs;
    ASSERT_TRUE(pumpTimers(clock, [&] {
        if (!firstProbeMs && standin.healthRequests() > 0)
            firstProbeMs = clock.monotonicMs();
        return running->done;
    }));
    ASSERT_EQ(running->failure(), "");
    // Three probes of 2 s, each followed by 400 ms of waiting, then the one that answers. (The
    // first request may be seen only when its 2 s are over.)
    const qint64 elapsed = clock.monotonicMs() - *firstProbeMs;
    // The accepted range is 5200 to 7200 ms. The lower end takes off one full 2 s probe, for the
    // case where the first request is noticed late.
    EXPECT_GE(elapsed, 3 * 2400 - 2000);
    EXPECT_LE(elapsed, 3 * 2400);
    EXPECT_EQ(standin.healthRequests(), 4);
    run(engine().stop());
}

TEST_F(EngineServerTest, StopTerminatesAndKillsWhatIgnoresTermination)
{
    // Nothing to stop: completes at once.
    auto idle = launch(engine().stop());
    EXPECT_TRUE(idle->done);

    startReady();
    const qint64 first = standin.pid();
    // The stop is launched rather than run to its end, because the port has to be gone at once,
    // while the server may still be shutting down.
    auto stopping = launch(engine().stop());
    EXPECT_FALSE(engine().port().has_value());
    // Without the clock moving at all: it returned because the server exited on SIGTERM.
    EXPECT_TRUE(pumpUntil([&] { return stopping->done; }));
    EXPECT_FALSE(processAlive(first));
    EXPECT_FALSE(engine().running());

    standin.set("QUIB_STANDIN_IGNORE_SIGTERM", QStringLiteral("1"));
    startReady();
    const qint64 stubborn = standin.pid();
    const qint64 before = clock.monotonicMs();
    EXPECT_EQ(run(engine().stop()), "");
    // A server that ignores SIGTERM costs exactly the 3000 ms grace period on the clock before it
    // is killed.
    EXPECT_EQ(clock.monotonicMs() - before, 3000);
    // Polled, unlike the check after the polite exit above, because a killed process may take a
    // moment to disappear.
    EXPECT_TRUE(pumpUntil([&] { return !processAlive(stubborn); }));
}

// No stop is called between the two starts: the second start itself has to end the first server.
TEST_F(EngineServerTest, EveryStartReplacesThePreviousServer)
{
    startReady();
    const qint64 first = standin.pid();
    startReady();
    const qint64 second = standin.pid();
    EXPECT_NE(first, second);
    // Checked without pumping, so the old process must already be gone when the second start
    // returns.
    EXPECT_FALSE(processAlive(first));
    EXPECT_TRUE(processAlive(second));
    run(engine().stop());
}

// The environment variable the stand-in's key came in; "" when it has none.
QByteArray serverKey(qint64 pid)
{
    // Linux keeps the environment a process was started with in this file, as NAME=value entries
    // separated by zero bytes. The prefix "LLAMA_API_KEY=" has 14 characters, so mid(14) leaves
    // the value alone.
    for (const QByteArray& entry : readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
        if (entry.startsWith("LLAMA_API_KEY="))
            return entry.mid(14);
    return {};
}

TEST_F(EngineServerTest, AReadyServerThatDiesIsStartedAgainOnceThenTheLossIsReported)
{
    standin.replies(R"([{"content":"uno"},{"content":"dos"}])");
    int losses = 0;
    // The handler only counts, which tells a report that never came from one that came twice.
    engine().onServerLost([&] { ++losses; });
    startReady();
    const qint64 first = standin.pid();
    // kill treats 0 and negative pids as process groups, so a pid that was never recorded must not
    // reach the call below.
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    // A new pid alone is not enough: the process must also be alive and the engine must have a
    // port again, otherwise the chat below could come before the server is ready.
    ASSERT_TRUE(
        pumpTimers(clock, [&] { return standin.pid() != first && processAlive(standin.pid()) && engine().port(); }));
    QString reply;
    EXPECT_EQ(chat(&reply), "");
    // No chat was sent before the first death, so the restarted server answers with the first
    // scripted reply.
    EXPECT_EQ(reply, "uno");
    EXPECT_EQ(losses, 0);

    // The one restart is spent: the next death is told, and nothing else is started.
    const qint64 second = standin.pid();
    ASSERT_GT(second, 0);
    ::kill(pid_t(second), SIGKILL);
    ASSERT_TRUE(pumpTimers(clock, [&] { return losses == 1; }));
    EXPECT_FALSE(engine().port());
    EXPECT_FALSE(engine().running());
    // The recorded pid is still that of the killed server, which shows that no third one was
    // started.
    EXPECT_EQ(standin.pid(), second);
    EXPECT_EQ(chat(), "Exception: La IA no está cargada");

    // A start from the user gives a new restart; a stop is never a loss.
    startReady();
    run(engine().stop());
    // Leaves time for a wrong restart or loss report to show up before the counts are checked.
    EXPECT_TRUE(quietFor(std::chrono::milliseconds(100), std::chrono::seconds(2)));
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(engine().running());
}

// The automatic restart is tried once; when that start itself fails, the owner hears of one loss,
// not of a separate start failure.
TEST_F(EngineServerTest, ARestartThatFailsIsReportedAsALoss)
{
    int losses = 0;
    engine().onServerLost([&] { ++losses; });
    // The first start needs the model file, so it has to be ready before the file is removed.
    startReady();
    QFile::remove(engine().modelFile(tinyModel())); // the new start cannot load it
    ASSERT_GT(standin.pid(), 0);
    ::kill(pid_t(standin.pid()), SIGKILL);
    ASSERT_TRUE(pumpTimers(clock, [&] { return losses == 1; }));
    EXPECT_FALSE(engine().running());
    EXPECT_FALSE(engine().port());
}

// What a program that took the chosen port before the server does with what it is sent.
class Squatter {
public:
    // Listens on a port of the system's choice from construction on. Everything that connections
    // send is collected in received_, whether or not it is answered.
    explicit Squatter(bool answers) : answers_(answers)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Recorded before the check of answers_, so the silent variant collects what
                    // it was sent as well.
                    received_ += socket->readAll();
                    if (!answers_)
                        return;
                    // The body would pass both as a health answer and as a chat answer, so an
                    // engine that mistook this program for its server would come out with
                    // "intruso".
                    const QByteArray body = R"({"status":"ok","choices":[{"message":{"content":"intruso"}}]})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
        });
    }
    int port() const { return server_.serverPort(); }
    const QByteArray& received() const { return received_; }

private:
    bool answers_;
    QTcpServer server_;
    QByteArray received_;
};

TEST_F(EngineServerTest, AnotherProgramOnThePortIsNeverTakenForTheServer)
{
    // The two kinds of intruder would mislead in different ways: one looks healthy at once, the
    // other leaves a probe hanging.
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers 200" : "never answers");
        Squatter squatter(answers);
        engine_.reset();
        EngineSetup setup = defaultSetup;
        bool first = true;
        // std::exchange returns the old value and stores false, so the first pick gives the
        // squatter's port and later picks a free one.
        setup.pickPort = [&] { return std::exchange(first, false) ? squatter.port() : freeLoopbackPort(); };
        writeFile(engine(setup).modelFile(tinyModel()), QByteArray(16, 'm'));
        standin.replies(R"([{"content":"nuestro"}])");
        ASSERT_EQ(run(engine().start(tinyModel())), "");
        EXPECT_NE(engine().port(), std::optional<int>(squatter.port()));
        QString reply;
        EXPECT_EQ(chat(&reply), "");
        EXPECT_EQ(reply, "nuestro");
        // Not a single byte may arrive, health probes included; a request sent there could also
        // give the server's key away.
        EXPECT_TRUE(squatter.received().isEmpty()) << squatter.received().toStdString();
        run(engine().stop());
    }
}

TEST_F(EngineServerTest, EachServerHasAFreshKeyThatOtherProgramsLack)
{
    startReady();
    const QByteArray key = serverKey(standin.pid());
    // The length check also covers a missing key, for which serverKey returns an empty array.
    EXPECT_GE(key.size(), 24);
    // Command lines can usually be read by other users of the machine, so the key travels in the
    // environment instead.
    EXPECT_FALSE(standin.args().join(' ').toUtf8().contains(key)); // not on the command line

    // Plays another local program that knows the port but not the key. Proxies are turned off so
    // that the request goes straight to loopback.
    QNetworkAccessManager other;
    other.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(*engine().port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(other.post(request, QByteArray("{}")));
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // The refused request was not recorded, so it did not get as far as the chat handling.
    EXPECT_TRUE(standin.requests().isEmpty());

    startReady();
    EXPECT_NE(serverKey(standin.pid()), key);
    run(engine().stop());
}

TEST_F(EngineServerTest, ChatSendsTheConversationWithTheSchemaInOrder)
{
    standin.replies(R"([{"content":"ok"}])");
    startReady();
    // ordered_json keeps keys in insertion order, where plain nlohmann::json would sort them;
    // "required" must stay ahead of "properties" for the text comparison below. The one-element
    // list {"say"} becomes the array ["say"].
    nlohmann::ordered_json schema = {{"type", "object"},
                                     {"required", {"say"}},
                                     {"properties", {{"say", {{"type", "string"}}}}},
                                     {"additionalProperties", false}};
    QString reply;
    EXPECT_EQ(chatFailure(engine().chat({{"system", "Eres Quib."},
                                         {"user", QStringLiteral("¿Qué hora es? \"ñ\"")}},
                                        schema),
                          &reply),
              "");
    EXPECT_EQ(reply, "ok");
    ASSERT_EQ(standin.requests().size(), 1);
    // The body is compared as text, not as parsed JSON, so a change in key order, sampling values
    // or token limit shows up. It asks for a stream although this caller passes no callback.
    EXPECT_EQ(
        QString::fromUtf8(standin.requests()[0]),
        QStringLiteral(
            R"({"messages":[{"role":"system","content":"Eres Quib."},{"role":"user","content":"¿Qué hora es? \"ñ\""}],)"
            R"("temperature":0.6,"top_p":0.9,"max_tokens":350,"response_format":{"type":"json_schema",)"
            R"("json_schema":{"name":"quib","strict":true,"schema":{"type":"object","required":["say"],)"
            R"("properties":{"say":{"type":"string"}},"additionalProperties":false}}},"stream":true})"));
    run(engine().stop());
}

TEST_F(EngineServerTest, ChatAnswers)
{
    struct Row {
        const char* reply;  // one scripted answer of the stand-in
        QString result;
        QString failure;
    };
    // Three rules show in the rows: white space around the text is trimmed, an error status is
    // reported by number whatever the body says, and a body that is valid JSON but has no string
    // at choices[0].message.content differs from one that is not JSON.
    const std::vector<Row> rows = {
        {R"({"content":"\n  {\"say\":\"hola\"}  \n"})", R"({"say":"hola"})", ""},
        {R"({"content":"¡Olé! ñandú"})", QStringLiteral("¡Olé! ñandú"), ""},
        {R"({"status":503,"body":"{\"error\":{\"code\":503,\"message\":\"Loading model\"}}"})", "",
         "Exception: La IA respondió 503"},
        {R"({"status":500,"body":""})", "", "Exception: La IA respondió 500"},
        {R"({"status":200,"body":"<html>no</html>"})", "",
         "Exception: La respuesta de la IA no es JSON válido"},
        {R"({"status":200,"body":"{\"choices\":[]}"})", "",
         "Exception: La respuesta de la IA no trae texto"},
        {R"({"status":200,"body":"{\"choices\":[{\"message\":{\"content\":42}}]}"})", "",
         "Exception: La respuesta de la IA no trae texto"},
        {R"({"status":200,"body":"{\"choices\":[{\"message\":{\"content\":null}}]}"})", "",
         "Exception: La respuesta de la IA no trae texto"},
        {R"({"status":200,"body":"{\"choices\":\"x\"}"})", "",
         "Exception: La respuesta de la IA no trae texto"},
        {R"({"status":200,"body":"[1,2]"})", "", "Exception: La respuesta de la IA no trae texto"},
    };
    // Joins the rows into one JSON array, in the order in which the chats below use them up. The
    // address comparison finds the last row, so the loop has to go by reference.
    QByteArray script = "[";
    for (const Row& row : rows)
        script += QByteArray(row.reply) + (&row == &rows.back() ? "]" : ",");
    standin.replies(script);
    startReady();
    // All rows share one server and one engine, so a failed chat must leave both fit for the next
    // one.
    for (const Row& row : rows) {
        QString reply;
        EXPECT_EQ(chat(&reply), row.failure) << row.reply;
        EXPECT_EQ(reply, row.result) << row.reply;
    }
    run(engine().stop());
}

TEST_F(EngineServerTest, AStreamedReplyIsReadAsItArrives)
{
    const QString log = paths.root() + QStringLiteral("/stream.log");
    standin.set("QUIB_STANDIN_STREAM_LOG", log);
    standin.replies(R"([{"content":" {\"say\":\"Hace 22,5 grados. ¿Sales?\"} ","piece_ms":2},
                        {"content":"{\"say\":\"Me quedé sin pala","finish":"length"},
                        {"content":"{\"say\":\"Se corta aquí mismo","end_after":3}])");
    startReady();
    const auto chat = [&](QStringList& seen, ChatReply& out) {
        // The inner lambda is a coroutine, so it takes its data as parameters instead of captures:
        // parameters live in the coroutine frame, while captures would go away with the temporary
        // lambda object. The referenced objects outlive run.
        return run([](Engine& e, QStringList& seen, ChatReply& out) -> QCoro::Task<> {
            // built apart: g++ 12 cannot keep braced lists alive across co_await
            std::vector<Message> messages(1, Message{QStringLiteral("user"), QStringLiteral("hola")});
            const nlohmann::ordered_json schema = nlohmann::ordered_json::object();
            out = co_await e.chatReply(std::move(messages), schema, [&seen](const QString& soFar) { seen << soFar; });
        }(engine(), seen, out));
    };

    QStringList seen;
    ChatReply reply;
    EXPECT_EQ(chat(seen, reply), "");
    EXPECT_EQ(reply.content, QStringLiteral(R"({"say":"Hace 22,5 grados. ¿Sales?"})"));
    EXPECT_FALSE(reply.cut);
    EXPECT_EQ(reply.promptTokens, 10);
    EXPECT_EQ(reply.promptEvaluated, 10);
    // Piece by piece, each view a prefix of the next, multi-byte letters whole.
    ASSERT_GT(seen.size(), 5);
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].startsWith(seen[i - 1])) << seen[i].toStdString();
    // The views passed on during the stream keep the outer spaces; only the final content is
    // trimmed.
    EXPECT_EQ(seen.last().trimmed(), reply.content);
    // U+FFFD is what decoding half of a multi-byte letter would yield, so "ñ" or "¿" split between
    // two pieces would show here.
    EXPECT_FALSE(seen.join(QString()).contains(QChar::ReplacementCharacter));

    seen.clear();
    EXPECT_EQ(chat(seen, reply), "");
    // The stream itself ended normally; the finish reason "length" is what marks the reply as cut.
    // Its JSON is handed over unclosed, without any repair.
    EXPECT_TRUE(reply.cut);
    EXPECT_EQ(reply.content, QStringLiteral(R"({"say":"Me quedé sin pala)"));

    // A stream that stops before its end gives what arrived, as unfinished.
    seen.clear();
    EXPECT_EQ(chat(seen, reply), "");
    EXPECT_TRUE(reply.cut);
    // The 15 characters that came in three pieces are kept, even though the word and the JSON are
    // both unfinished.
    EXPECT_EQ(reply.content, QStringLiteral(R"({"say":"Se cort)")); // three pieces
    run(engine().stop());
}

TEST_F(EngineServerTest, AbortingAStreamedChatClosesItsConnection)
{
    const QString log = paths.root() + QStringLiteral("/stream.log");
    standin.set("QUIB_STANDIN_STREAM_LOG", log);
    // The server sends four pieces, then only keeps the connection alive until the client goes.
    standin.replies(R"([{"content":"{\"say\":\"Uno. Dos. Tres.\"}","hold_after":4},{"content":"otra"}])");
    startReady();
    int pieces = 0;
    auto running = launch([](Engine& e, int& pieces) -> QCoro::Task<> {
        std::vector<Message> messages(1, Message{QStringLiteral("user"), QStringLiteral("hola")});
        const nlohmann::ordered_json schema = nlohmann::ordered_json::object();
        // The abort is called from inside the callback, while the engine is still handing on a
        // piece, so abortChat has to cope with being re-entered there.
        co_await e.chatReply(std::move(messages), schema, [&](const QString&) {
            if (++pieces == 1)
                e.abortChat();
        });
    }(engine(), pieces));
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));
    // An abort has a type of its own, so callers can tell it from a server that failed.
    EXPECT_TRUE(running->failedWith<TurnCancelled>()) << running->failure().toStdString();
    EXPECT_EQ(pieces, 1); // nothing more is handed on after the abort
    // The server notes the closing on its side, possibly after the chat has already ended here,
    // hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return readFile(log).contains("closed"); }));
    EXPECT_TRUE(readFile(log).startsWith("closed 4/")) << readFile(log).toStdString();
    // An abort between requests touches nothing: the next chat goes through.
    engine().abortChat();
    QString next;
    EXPECT_EQ(chat(&next), "");
    EXPECT_EQ(next, "otra");
    run(engine().stop());
}

// Covers both ways of having no server, before the first start and after a stop. The scripted
// reply stays unused and no request is recorded.
TEST_F(EngineServerTest, ChatWithoutAReadyServerSendsNothing)
{
    EXPECT_EQ(chat(), "Exception: La IA no está cargada");
    standin.replies(R"([{"content":"uno"}])");
    startReady();
    run(engine().stop());
    EXPECT_EQ(chat(), "Exception: La IA no está cargada");
    EXPECT_TRUE(standin.requests().isEmpty());
}

TEST_F(EngineServerTest, ChatGivesUpAfter180Seconds)
{
    // The server accepts the request but never answers, so only the engine's own time limit can
    // end the chat.
    standin.replies(R"([{"stall":true}])");
    startReady();
    const qint64 before = clock.monotonicMs();
    EXPECT_EQ(chat(), "Exception: La IA tardó demasiado en responder");
    EXPECT_EQ(clock.monotonicMs() - before, 180000);
    run(engine().stop());
}

TEST_F(EngineServerTest, NoServerOutlivesItsEngine)
{
    standin.set("QUIB_STANDIN_IGNORE_SIGTERM", QStringLiteral("1"));
    startReady();
    const qint64 pid = standin.pid();
    // No event loop turn follows, so the engine's destructor has to end the process itself before
    // it returns.
    engine_.reset();
    EXPECT_FALSE(processAlive(pid));  // synchronously, even when it ignores SIGTERM
}

TEST_F(EngineServerTest, TheServerKeepsNoDescriptorThatAnotherThreadHadOpenWhenItStarted)
{
    // As a spawn on another thread has its report pipe open, without close-on-exec, at the
    // moment the server starts: whoever reads that pipe waits until every writer has closed it.
    int report[2];
    // pipe sets no close-on-exec flag, so a child process would inherit both ends unless the
    // launch closes them.
    ASSERT_EQ(::pipe(report), 0);
    startReady();
    ::close(report[1]);
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    // With the test's own write end closed, read returns 0 only if nobody else holds one. If the
    // server did, the non-blocking read would return -1 instead of hanging the test.
    EXPECT_EQ(::read(report[0], &byte, 1), 0) << "the server still holds the pipe open";
    ::close(report[0]);
    run(engine().stop());
}

TEST_F(EngineServerTest, NoServerOutlivesACrashedApp)
{
    QProcess app;
    app.start(QStringLiteral(QUIB_ENGINE_CHILD),
              {QStringLiteral("serve"), paths.appSupportDir(), standinServer()});
    // The wait also ends when the program quits early, so the assertion below can show its error
    // output.
    ASSERT_TRUE(pumpUntil([&] { return app.canReadLine() || app.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(app.readLine().startsWith("ready ")) << app.readAllStandardError().toStdString();
    const qint64 pid = standin.pid();
    ASSERT_TRUE(processAlive(pid));
    ::kill(pid_t(app.processId()), SIGKILL);
    app.waitForFinished();
    // SIGKILL lets no destructor run in the program, so the server's end cannot depend on the
    // engine cleaning up.
    EXPECT_TRUE(pumpUntil([&] { return !processAlive(pid); }, std::chrono::seconds(5)));
}

} // namespace
