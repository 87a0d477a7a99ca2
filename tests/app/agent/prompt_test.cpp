/*
 * Pins the text the agent prepares for the model (system prompt, timed request and reply schema)
 * and the way it normalises text. The tests call `_system`, `_request`, `_schema` and `_norm`
 * directly, so no model has to answer. The name and the facts come from the settings and the time
 * from the clock, and the tests vary these separately. The expected wording is spelled out here,
 * so a change to the agent's wording has to be made here too.
 */
#include "tests/app/agent/agent_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

// The prompt as it must read, written out independently: lines 1 and 24 vary.
QStringList expectedPrompt(const QString& who, const QString& line24)
{
    return {
        "Eres Quib, el asistente amable y simpático que vive en el escritorio de " + who
            + ". Hablas siempre en español, claro y breve (1 o 2 frases).",
        "Eres alegre y juguetón; cuando algo te haga gracia o cuentes un chiste, ríete escribiendo "
        "\u00abjajaja\u00bb. Respondes SIEMPRE con un JSON: {\"say\": lo que dices en voz alta, "
        "\"actions\": [acciones en orden], \"continue\": bool}.",
        "- Si solo conversas (chistes, dudas, charla): actions = [] y continue = false.",
        "- \"continue\" = true SOLO si necesitas ver el resultado de una acción (por ejemplo \"look\") "
        "para decidir qué decir o hacer después. Entonces en \"say\" di algo corto como \"Un momento, miro\".",
        "- Si piden varias cosas, ponlas en \"actions\" en el orden pedido.",
        "Acciones (type / arg):",
        "open_app / nombre de la app (WhatsApp, Firefox, Spotify...)",
        "open_url / dirección web",
        "web_search / qué buscar en Google",
        "play_youtube / qué vídeo poner en YouTube",
        "play_music / canción o artista",
        "look / pregunta sobre la pantalla (lee el texto visible; usa continue=true)",
        "wait / segundos",
        "set_timer / minutos",
        "open_settings / vacío (abre tus ajustes)",
        "power_off / vacío (apagarte hasta que te vuelvan a llamar)",
        "click_text / texto visible en pantalla que hay que pulsar",
        "type_text / texto a escribir",
        "press_key / tecla, p.ej. return, tab, escape, ctrl+t",
        "find_file / nombre del archivo a buscar en las carpetas permitidas",
        "open_file / ruta completa del archivo",
        "remember / dato que el usuario quiere que recuerdes",
        "forget / el dato que el usuario quiere que olvides, como lo recuerdas",
        "Si no hay acción, usa actions = [].",
        line24,
        "Ejemplos:",
        "Usuario: cuéntame un chiste \u2192 {\"say\":\"¿Qué le dice un bit a otro? Nos vemos en el bus.\","
        "\"actions\":[],\"continue\":false}",
        "Usuario: abre Firefox y busca recetas de tortilla \u2192 {\"say\":\"¡Marchando!\",\"actions\":"
        "[{\"type\":\"open_app\",\"arg\":\"Firefox\"},{\"type\":\"web_search\",\"arg\":\"recetas de tortilla\"}],"
        "\"continue\":false}",
        "Usuario: qué pone en mi pantalla \u2192 {\"say\":\"Un momento, miro.\",\"actions\":"
        "[{\"type\":\"look\",\"arg\":\"qué hay en pantalla\"}],\"continue\":true}",
    };
}

} // namespace

TEST_F(AgentTest, SystemPromptReadsLineByLineAndTheRequestEndsWithTheTime)
{
    struct Case {
        QDateTime at;
        QString name;
        QStringList memory;
        QString when;
        QString memoryLine;
    };
    // Together the dates cover all seven weekday names. Day and month have no leading zero while
    // hour and minute do: 5 March at 9:07 reads "5/3/2026, 09:07". Midnight reads 00:00.
    const Case cases[] = {
        {{QDate(2026, 3, 5), QTime(9, 7)}, "Ana", {}, "jueves 5/3/2026, 09:07", ""},
        {{QDate(2026, 1, 5), QTime(9, 5)}, "", {"le gusta el té"}, "lunes 5/1/2026, 09:05",
         "Cosas que sabes del usuario: le gusta el té."},
        {{QDate(2025, 12, 31), QTime(23, 59)}, "Íñigo", {"vive en Bilbao", "tiene un gato"},
         "miércoles 31/12/2025, 23:59", "Cosas que sabes del usuario: vive en Bilbao; tiene un gato."},
        {{QDate(2026, 3, 7), QTime(0, 0)}, "Eva", {}, "sábado 7/3/2026, 00:00", ""},
        {{QDate(2026, 3, 8), QTime(12, 30)}, "Eva", {}, "domingo 8/3/2026, 12:30", ""},
        {{QDate(2026, 3, 3), QTime(18, 4)}, "Eva", {}, "martes 3/3/2026, 18:04", ""},
        {{QDate(2026, 3, 6), QTime(7, 45)}, "Eva", {}, "viernes 6/3/2026, 07:45", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when.toStdString());
        FakeClock at(c.at);
        // A separate agent for each case, because the time in the request comes from the clock it
        // was built with. It exists before the settings change below, so the prompt must pick up
        // later changes.
        Agent timed(engine(), settings, controller, at, network);
        // Sets both values every time: the settings are shared between cases, and a name or fact
        // from the previous one would otherwise stay in the prompt.
        settings.update([&] {
            settings.name = c.name;
            settings.memory = c.memory;
        });
        const QString who = c.name.isEmpty() ? QStringLiteral("el usuario") : c.name;
        const QString prompt = timed._system();
        // A final line break would add an empty thirtieth line to the split below.
        EXPECT_FALSE(prompt.endsWith('\n'));
        const QStringList lines = prompt.split('\n');
        const QStringList expected = expectedPrompt(who, c.memoryLine);
        // Must hold before the loop indexes both lists. The count is the same with no facts,
        // because the memory line is then blank but still there, and split keeps empty parts.
        ASSERT_EQ(lines.size(), 29);
        for (int i = 0; i < 29; ++i)
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        const Message request = timed._request("pon música");
        EXPECT_EQ(request.role, "user");
        EXPECT_EQ(request.content, "pon música\nAhora es " + c.when + ".");
    }
}

TEST_F(AgentTest, OnlyTheRequestFollowsTheClockAndThePromptFollowsTheMemory)
{
    const QString before = agent._system();
    // One minute, enough to move the request's time from 09:07 to 09:08.
    clock.advance(Millis(60'000));
    // The prompt stays as it was, so the server can reuse it and the history after it.
    EXPECT_EQ(agent._system(), before);
    EXPECT_EQ(agent._request("hola").content, "hola\nAhora es jueves 5/3/2026, 09:08.");
    settings.update([&] { settings.memory = {"odia los lunes"}; });
    // Index 24 is the memory line, blank until now. The same agent shows the new fact without
    // being rebuilt.
    EXPECT_EQ(agent._system().split('\n')[24], "Cosas que sabes del usuario: odia los lunes.");
}

TEST_F(AgentTest, ReplySchemaHasItsMembersInOrder)
{
    // Compared as text and not as parsed JSON, so the order of members and of action names counts.
    // The pieces join into one string without spaces. A new action needs its name here as well as
    // in the prompt's list, which has a different order and no "none".
    const std::string expected =
        R"({"type":"object","properties":{"say":{"type":"string"},"actions":{"type":"array","items":)"
        R"({"type":"object","properties":{"type":{"type":"string","enum":["none","open_app","open_url",)"
        R"("web_search","play_youtube","play_music","look","click_text","type_text","press_key","wait",)"
        R"("set_timer","find_file","open_file","remember","forget","open_settings","power_off"]},"arg":{"type":"string"}},)"
        R"("required":["type","arg"],"additionalProperties":false}},"continue":{"type":"boolean"}},)"
        R"("required":["say","actions","continue"],"additionalProperties":false})";
    EXPECT_EQ(agent._schema().dump(), expected);
}

TEST(AgentNorm, KeepsSpanishLettersDigitsAndSpaces)
{
    // Dropping characters comes before trimming the ends: "Çà va   bien" loses its first two
    // letters, which leaves a leading space, and that space is gone from the result too. Text made
    // of symbols alone ends up empty.
    const std::pair<QString, QString> cases[] = {
        {"  Enviar  ", "enviar"},
        {"¡AÑADIR Canción!", "añadir canción"},
        {"Über-Café 2.0", "übercafé 20"},    // Ü lower-cases to ü; the hyphen and the dot go
        {"Çà va   bien", "va   bien"},       // other accents go, inner spaces stay
        {"ÁÉÍÓÚ", "áéíóú"},
        {"…»«", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Agent::_norm(in), out) << in.toStdString();
}
