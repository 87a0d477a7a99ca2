/*
 * Runs whole agent turns against a scripted inference server and checks what is said, which
 * actions run, what the history keeps and what each request carried. serve() writes the script and
 * starts the engine, turn() drives agent.handle() on the test clock, and requests() reads the
 * server's log back, so serve() comes before the first turn. Replies are used up in order, one for
 * each request, so a script needs an entry for each request its turns make. flat() shortens
 * messages to strings that can be compared.
 */
#include "app/services/agent/outside_text.h"
#include "app/services/errors.h"
#include "tests/app/agent/agent_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace quib;
using namespace quib::test;
using channel::map;
using channel::ValueList;
using nlohmann::ordered_json;

namespace {

constexpr Millis kStep{10};   // fine enough that the chat's time limit never runs out here

// Turns against the stand-in inference server, which answers each chat request with the next
// scripted reply and logs the request bodies.
class AgentTurnTest : public AgentTest {
protected:
    // The body runs before dir is destroyed, so the engine stops while its files still exist.
    // Unsetting the variables keeps this test's script from reaching the next test in the same
    // process.
    ~AgentTurnTest() override
    {
        drive(engine().stop(), clock, kStep);
        qunsetenv("QUIB_STANDIN_REPLIES");
        qunsetenv("QUIB_STANDIN_REQUEST_LOG");
    }

    // Starts the server with these replies: a text is a reply's content, an object is passed
    // on as it is ({"status": n, "body": …}).
    void serve(const std::vector<ordered_json>& replies)
    {
        ordered_json script = ordered_json::array();
        // The test is on the JSON type: a reply whose text is itself JSON, such as {"say": ...} in
        // a string, is still a string and gets wrapped, not passed on as an object.
        for (const ordered_json& reply : replies)
            script.push_back(reply.is_string() ? ordered_json{{"content", reply}} : reply);
        QFile file(dir.filePath("replies.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(script.dump()));
        file.close();
        // Without this, requests() would also count what an earlier serve() left in the log.
        QFile::remove(dir.filePath("requests.log"));
        // Both variables are set before engine().start(), so that a server started there finds
        // them in its environment.
        qputenv("QUIB_STANDIN_REPLIES", dir.filePath("replies.json").toUtf8());
        qputenv("QUIB_STANDIN_REQUEST_LOG", dir.filePath("requests.log").toUtf8());

        ModelSpec model;
        model.fileName = "modelo.gguf";
        // QFile creates no missing directories, so the path has to exist before the empty weights
        // file can be opened for writing.
        QDir().mkpath(QFileInfo(engine().modelFile(model)).absolutePath());
        QFile weights(engine().modelFile(model));
        weights.open(QIODevice::WriteOnly);
        weights.close();
        drive(engine().start(model), clock, kStep);
    }

    // What the turn throws comes out of here, which the tests of failing and aborted turns rely
    // on.
    void turn(const QString& text) { drive(agent.handle(text), clock, kStep); }

    // The messages of every chat request so far, as role/content pairs.
    std::vector<std::vector<Message>> requests()
    {
        std::vector<std::vector<Message>> out;
        QFile log(dir.filePath("requests.log"));
        // A log that cannot be opened counts as no requests, so a test sees a wrong size instead
        // of a crash.
        if (!log.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // split() leaves an empty piece after a closing newline, and parsing that as JSON
            // would throw.
            if (line.isEmpty())
                continue;
            const auto body = ordered_json::parse(line.toStdString());
            // Checked while reading, so each test that calls requests() also checks that all its
            // requests carried the agent's schema.
            EXPECT_EQ(body["response_format"]["json_schema"]["schema"], agent._schema());
            std::vector<Message> messages;
            for (const auto& m : body["messages"])
                messages.push_back({QString::fromStdString(m["role"].get<std::string>()),
                                    QString::fromStdString(m["content"].get<std::string>())});
            out.push_back(messages);
        }
        return out;
    }

    QTemporaryDir dir;
};

// "role: content", with a request's closing time line ("\nAhora es jueves 5/3/2026, 09:07.")
// written short as " @09:07".
QStringList flat(const std::vector<Message>& messages)
{
    // The date is fixed and the time is captured: "p1\nAhora es jueves 5/3/2026, 09:07." becomes
    // "p1 @09:07". A time line with another date, or one that does not close the message, stays as
    // it is and so fails the comparison.
    static const QRegularExpression timeLine(QStringLiteral("\nAhora es \\w+ 5/3/2026, (\\d\\d:\\d\\d)\\.$"));
    QStringList out;
    // replace() changes the string it is called on, hence the copy of the content.
    for (const Message& m : messages)
        out << m.role + ": " + QString(m.content).replace(timeLine, QStringLiteral(" @\\1"));
    return out;
}

// Closes each message that brings action results back to the model. The tests compare it character
// by character, so a change of the agent's wording has to be made here too.
const QString kResultsEnd = "\nAhora responde al usuario con esta información (continue=false "
                            "salvo que aún necesites otra acción).";

// A file that cannot be opened reads as empty, so a log not yet written looks like one without
// entries. The streaming tests depend on that when they look at the log early.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(AgentTurnTest, AReplyThatIsNoJsonObjectIsSpokenWhole)
{
    // Half an object is no text for the user: only its "say" is spoken.
    const std::pair<QString, QString> replies[] = {
        {"Hola", "Hola"}, {"[1, 2]", "[1, 2]"}, {"42", "42"}, {"{\"say\": \"sin cerrar\"", "sin cerrar"}};
    // Blanks and a newline are put around each reply, so the expected texts also show that the
    // spoken text is trimmed.
    std::vector<ordered_json> script;
    for (const auto& [reply, said] : replies)
        script.push_back("  " + reply.toStdString() + "\n");
    serve(script);
    for (const auto& [reply, said] : replies) {
        SCOPED_TRACE(reply.toStdString());
        controller.events.clear();
        // These two stand for leftovers: a permission for one time and the mark that outside text
        // was seen. Both have to be gone when the turn ends, or they would carry over into the
        // next one.
        agent.allowedOnce.insert({"Firefox", "ver"});
        agent.outsideTextSeen = true;
        turn("¿qué tal?");
        // "parts" follows the last "part:" of a reply. A reply with nothing to say gives neither,
        // as the "espera" turn further down shows.
        EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:" + said, "parts", "idle"}));
        EXPECT_TRUE(agent.allowedOnce.isEmpty());
        EXPECT_FALSE(agent.outsideTextSeen);
        // The history grows from row to row, so only its last two entries belong to this turn.
        EXPECT_EQ(flat(std::vector<Message>(agent.history.end() - 2, agent.history.end())),
                  QStringList({"user: ¿qué tal? @09:07", "assistant: " + said}));
    }
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    // The first request: the prompt of that moment and the request itself, nothing else.
    EXPECT_EQ(flat(sent[0]), QStringList({"system: " + agent._system(), "user: ¿qué tal? @09:07"}));
}

TEST_F(AgentTurnTest, AReplyCutAtTheTokenLimitSaysWhatArrivedAndRunsNothing)
{
    struct Row {
        std::string content;
        QString said;   // empty: nothing sayable arrived, the turn fails
    };
    // A cut text is kept up to its last finished sentence or, if it has none, up to its last whole
    // word: "en una cuev" becomes "en una". "Vale, abro Firefox y busco" stays whole without a
    // full stop because its closing quote arrived. "Holaaaaaa" may be half a word and has nothing
    // before it, so nothing is left.
    const Row rows[] = {
        {R"({"say":"¡Hola! Soy Quib Soy Quib Soy Qu)", "¡Hola!"},
        {R"({"say":"Vale, abro Firefox y busco","actions":[{"type":"open_app","arg":"Fire)", "Vale, abro Firefox y busco"},
        {R"({"say":"Te cuento la historia de un dragón que vivía en una cuev)", "Te cuento la historia de un dragón que vivía en una"},
        {R"({ "say" : "\u00a1Hola! Me llamo \"Quib\". Hoy te ayudo con lo que \ud83d)", "¡Hola! Me llamo \"Quib\"."},
        {"Hola, soy Quib y te cuento que mañ", "Hola, soy Quib y te cuento que"},
        {R"({"say":"Holaaaaaa)", ""},
        {R"({"actions":[{"type":"open_app")", ""},
    };
    std::vector<ordered_json> script;
    for (const Row& row : rows) {
        // A finish_reason of "length" is how the server reports that the token limit ended the
        // reply. The response is spelled out here, while the streaming test sets the same thing
        // with "finish".
        const ordered_json body = {
            {"choices", {{{"index", 0}, {"finish_reason", "length"},
                          {"message", {{"role", "assistant"}, {"content", row.content}}}}}}};
        script.push_back({{"status", 200}, {"body", body.dump()}});
    }
    serve(script);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        controller.said.clear();
        // Starting each row with an empty history lets the comparison below cover all of it.
        agent.history.clear();
        QString failure;
        try {
            drive(agent.handle("hola"), clock, kStep);
        } catch (const std::exception& error) {
            failure = textFormOf(error);
        }
        // With nothing sayable the turn throws instead of speaking an empty text, so the two
        // outcomes exclude each other.
        if (row.said.isEmpty()) {
            EXPECT_EQ(failure, "Exception: La respuesta de la IA llegó cortada");
            EXPECT_TRUE(controller.said.isEmpty());
            continue;
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(controller.said, QStringList{row.said});
        EXPECT_EQ(flat(agent.history), QStringList({"user: hola @09:07", "assistant: " + row.said}));
    }
    EXPECT_EQ(requests().size(), std::size(rows));   // no second step, no action
    EXPECT_TRUE(controller.timers.empty());
}

TEST_F(AgentTurnTest, EachRequestCarriesTheLastEightHistoryEntries)
{
    std::vector<ordered_json> script;
    // The blanks around r%1 are trimmed before the text reaches the history, which is why "r9" is
    // expected below.
    for (int i = 1; i <= 9; ++i)
        script.push_back(QString(R"({"say":" r%1 ","actions":[],"continue":false})").arg(i).toStdString());
    serve(script);
    for (int i = 1; i <= 9; ++i) {
        turn(QString("p%1").arg(i));
        // A turn adds two entries and the history stops at 16. After turn 8 it is full, and turn 9
        // pushes out p1 and r1.
        EXPECT_EQ(agent.history.size(), size_t(std::min(2 * i, 16)));
    }
    EXPECT_EQ(flat(agent.history).first(), "user: p2 @09:07");   // the first exchange is gone
    EXPECT_EQ(flat(agent.history).last(), "assistant: r9");

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 9u);
    // mid(1) leaves out the system prompt, which opens each request.
    EXPECT_EQ(flat(sent[0]).mid(1), QStringList{"user: p1 @09:07"});
    EXPECT_EQ(flat(sent[1]).mid(1), QStringList({"user: p1 @09:07", "assistant: r1", "user: p2 @09:07"}));
    // When the ninth request is made the history holds p1 to r8. Its last eight entries are p5 to
    // r8, and the new question follows them as a ninth.
    QStringList ninth;
    for (int i = 5; i <= 8; ++i)
        ninth << QString("user: p%1 @09:07").arg(i) << QString("assistant: r%1").arg(i);
    EXPECT_EQ(flat(sent[8]).mid(1), ninth << "user: p9 @09:07");
}

TEST_F(AgentTurnTest, ActionsRunInOrderAndTheirResultsGoBackOnlyWhenAsked)
{
    // The standing permission lets the look action run without a question, which nobody would
    // answer here.
    settings.update([&] { settings.consents.set("Firefox", "ver", "always"); });
    host.answer("lastAppWindow", map({{"name", "Firefox"}, {"window", std::int64_t(7)}}));
    host.answer("focusApp", true);
    host.answer("ocrScreen", map({{"width", 1.0}, {"height", 1.0},
                                  {"lines", ValueList{map({{"t", "Archivo"}, {"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 1.0}})}}}));
    const std::string look =
        R"({"say":"Un momento, miro.","actions":[{"type":"look","arg":"qué hay"},{"type":"set_timer","arg":" 5 "}],"continue":true})";
    // The first turn uses two of these replies, because its first one asks to continue. "espera"
    // and "recuerda" use one each.
    serve({look, R"({"say":"Veo Archivo.","actions":[],"continue":false})",
           R"({"say":"","actions":[{"type":"wait","arg":"1"},{"type":"none"}],"continue":true})",
           R"({"actions":[{"arg":"x"},{"type":"remember","arg":" el té "}]})"});

    turn("qué pone en mi pantalla");
    EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:Un momento, miro.", "parts", "thinking", "idle",
                                              "part:Veo Archivo.", "parts", "idle"}));
    EXPECT_EQ(controller.timers, std::vector<int>{5});
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // Within the turn the model gets its own reply back as raw JSON, then the results in the order
    // of the actions, one below the other.
    EXPECT_EQ(flat(sent[1]).mid(1),
              QStringList({"user: qué pone en mi pantalla @09:07", "assistant: " + QString::fromStdString(look),
                           "user: Resultado de tus acciones:\n" + screenTextResult("Firefox", "Archivo", 2500).result + "\n"
                           "Temporizador de 5 min puesto." + kResultsEnd}));
    // The history keeps neither the raw JSON nor the results, only the question and the last
    // reply's text. "Un momento, miro." was spoken but is not in it.
    EXPECT_EQ(flat(agent.history), QStringList({"user: qué pone en mi pantalla @09:07", "assistant: Veo Archivo."}));

    // Nothing said and only empty results: one request, and "Hecho." for the history.
    controller.events.clear();
    turn("espera");
    EXPECT_EQ(controller.events, QStringList({"thinking", "idle"}));
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_EQ(flat(agent.history).last(), "assistant: Hecho.");

    // Absent members: type "none", say "", continue false.
    turn("recuerda");
    EXPECT_EQ(settings.memory, QStringList{"el té"});
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(AgentTurnTest, EightStepsAtMost)
{
    // One reply more than the limit: a ninth request would be answered and show up in the log,
    // instead of failing for want of a reply.
    std::vector<ordered_json> script(
        9, R"({"say":"","actions":[{"type":"remember","arg":"dato"}],"continue":true})");
    serve(script);
    turn("no pares");
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 8u);
    for (size_t i = 1; i < sent.size(); ++i) {
        // System prompt and question, plus a reply and a results message for each step before: the
        // last request, i = 7, has 16 messages. The limit of eight history entries does not cut
        // the messages of the running turn.
        EXPECT_EQ(sent[i].size(), 2 + 2 * i);
        EXPECT_EQ(sent[i].back().content, "Resultado de tus acciones:\nAnotado." + kResultsEnd);
    }
    // Thinking again after each of the eight steps; the last results are never sent.
    EXPECT_EQ(std::count(controller.events.begin(), controller.events.end(), "thinking"), 1 + 8);
    EXPECT_EQ(controller.events.last(), "idle");
    EXPECT_EQ(flat(agent.history), QStringList({"user: no pares @09:07", "assistant: Hecho."}));
}

TEST_F(AgentTurnTest, WronglyTypedMembersAndModelFailuresFailTheTurn)
{
    // Nothing was said before the reply turned out wrong: the turn fails (and is apologised for).
    const std::vector<ordered_json> failing = {
        R"({"say":5,"actions":[],"continue":false})",
        ordered_json{{"status", 500}, {"body", "{}"}},
    };
    // "hola" was said as soon as it arrived: it stands, and nothing of the broken rest is acted on.
    const std::vector<ordered_json> saidFirst = {
        R"({"say":"hola","actions":"open_app","continue":false})",
        R"({"say":"hola","actions":["open_app"],"continue":false})",
        R"({"say":"hola","actions":[{"type":"remember","arg":"antes"}],"continue":"yes"})",
        R"({"say":"hola","actions":[{"type":"remember","arg":"antes"},{"type":7,"arg":"x"}],"continue":false})",
        R"({"say":"hola","actions":[{"type":"remember","arg":["x"]}],"continue":false})",
    };
    // Replies are taken in order, so the script has to list them as the two loops below go through
    // them.
    std::vector<ordered_json> script = failing;
    script.insert(script.end(), saidFirst.begin(), saidFirst.end());
    serve(script);
    // Two planted entries show that a failed turn leaves the history as it found it, without the
    // unanswered question.
    agent.history = {{"user", "antes"}, {"assistant", "vale"}};
    for (size_t i = 0; i < failing.size(); ++i) {
        SCOPED_TRACE(i);
        controller.events.clear();
        EXPECT_THROW(turn("hola"), QuibError);
        EXPECT_EQ(controller.events.last(), "idle");
        EXPECT_EQ(agent.history.size(), 2u);
    }
    for (size_t i = 0; i < saidFirst.size(); ++i) {
        SCOPED_TRACE(saidFirst[i].get<std::string>());
        controller.events.clear();
        EXPECT_NO_THROW(turn("hola"));
        EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:hola", "parts", "idle"}));
        EXPECT_EQ(flat(agent.history).last(), "assistant: hola");
    }
    // Two of these replies hold a valid "remember" next to the wrong member, and even that one
    // leaves no trace. No action may run before the whole reply has been checked.
    EXPECT_TRUE(settings.memory.isEmpty());
    // One request for each reply, so neither a failure nor a broken reply makes the agent ask
    // again.
    EXPECT_EQ(requests().size(), script.size());

    // The fixture's destructor stops the engine once more, so stop() has to bear a second call.
    drive(engine().stop(), clock, kStep);
    try {
        turn("hola");
        ADD_FAILURE() << "a stopped engine must fail the turn";
    } catch (const QuibError& e) {
        EXPECT_EQ(e.textForm(), "Exception: La IA no está cargada");
    }
}

TEST_F(AgentTurnTest, AStreamedReplyIsSaidSentenceBySentenceWhileItArrives)
{
    const QString log = dir.filePath("stream.log");
    qputenv("QUIB_STANDIN_STREAM_LOG", log.toUtf8());
    const std::string reply =
        R"({"say":"Hace 22,5 grados en Bilbao. ¿Sales? Lleva el paraguas, por si acaso.","actions":[{"type":"remember","arg":"sale"}],"continue":false})";
    // The first reply comes in pieces with pauses between them, which leaves time for its
    // sentences to go out before the last piece is sent.
    serve({ordered_json{{"content", reply}, {"piece_ms", 15}},
           ordered_json{{"content", R"({"say":"Primera frase. Segunda que se co)"}, {"finish", "length"}},
           // Its JSON breaks off in the middle of an action.
           ordered_json{{"content", R"({"say":"Uno. Dos.","actions":[{"type":"remember","arg":"roto"}]})"},
                        {"end_after", 8}}});
    QStringList sentAtEachPart;
    // The server logs "sent 33/33" when it is through with the reply. An empty log at the moment
    // of a part therefore means that it was still sending.
    controller.onPart = [&] { sentAtEachPart << QString::fromUtf8(readAll(log)); };
    turn("¿qué tiempo hace?");
    qunsetenv("QUIB_STANDIN_STREAM_LOG");
    EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:Hace 22,5 grados en Bilbao.", "part:¿Sales?",
                                              "part:Lleva el paraguas, por si acaso.", "parts", "idle"}));
    // Each sentence went out before the server had sent the whole reply; its action ran after.
    EXPECT_EQ(sentAtEachPart, QStringList({"", "", ""}));
    EXPECT_EQ(readAll(log), "sent 33/33\n");
    EXPECT_EQ(settings.memory, QStringList{"sale"});
    EXPECT_EQ(flat(agent.history).last(),
              "assistant: Hace 22,5 grados en Bilbao. ¿Sales? Lleva el paraguas, por si acaso.");

    // Cut at the token limit: the salvage says what is whole, nothing twice.
    controller.events.clear();
    turn("sigue");
    // "Segunda que se" is not spoken: the salvage ends at the last whole sentence, and the stream
    // has already handed that one out.
    EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:Primera frase.", "parts", "idle"}));
    EXPECT_EQ(flat(agent.history).last(), "assistant: Primera frase.");

    // Broken half way: what was said stands, once, and nothing of it is acted on.
    controller.events.clear();
    turn("y ahora");
    // Both sentences had arrived before the break, so the turn counts as answered and does not
    // throw. "roto" must not join "sale" in the memory.
    EXPECT_EQ(controller.events, QStringList({"thinking", "idle", "part:Uno.", "part:Dos.", "parts", "idle"}));
    EXPECT_EQ(settings.memory, QStringList{"sale"});
    EXPECT_EQ(flat(agent.history).last(), "assistant: Uno. Dos.");
}

TEST_F(AgentTurnTest, AnAbortedTurnClosesTheRequestAndRunsNoAction)
{
    const QString log = dir.filePath("stream.log");
    qputenv("QUIB_STANDIN_STREAM_LOG", log.toUtf8());
    // The first reply stops after its first sentence and keeps the connection open; the second
    // arrives whole.
    const std::string reply = R"({"say":"Uno. Dos.","actions":[{"type":"remember","arg":"no"}],"continue":false})";
    serve({ordered_json{{"content", reply}, {"hold_after", 4}}, reply});

    // While the model still writes.
    controller.onPart = [&] { agent.stop(); };
    EXPECT_THROW(turn("hola"), TurnCancelled);
    // The server noticed: it stopped writing after the pieces it had sent.
    QElapsedTimer waited;
    waited.start();
    // The server notices the closed connection in real time, not on the test clock, so the wait is
    // limited by real time too. drive() keeps events moving meanwhile.
    while (!readAll(log).contains("closed") && waited.elapsed() < 10000)
        drive(clock.sleep(Millis(1)), clock);
    // The 4 is the hold_after of the script. The total after the slash is left open, as it depends
    // on how the reply is divided.
    EXPECT_TRUE(readAll(log).startsWith("closed 4/")) << readAll(log).toStdString();
    EXPECT_EQ(controller.events.last(), "idle");

    // While it speaks the complete reply.
    controller.onPart = nullptr;
    controller.onParts = [&] { agent.stop(); };
    EXPECT_THROW(turn("hola"), TurnCancelled);
    qunsetenv("QUIB_STANDIN_STREAM_LOG");

    EXPECT_TRUE(settings.memory.isEmpty());
    // An aborted turn leaves no entry, not even for the "Uno." that was spoken, unlike a turn
    // whose reply merely broke off.
    EXPECT_TRUE(agent.history.empty());
}
