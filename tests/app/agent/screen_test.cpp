#include "tests/app/agent/agent_fixture.h"

using namespace quib;
using namespace quib::test;
using channel::map;
using channel::Value;
using channel::ValueList;

namespace {

struct Line {
    QString t;
    double x, y, w, h;
};

Value screen(const std::vector<Line>& lines)
{
    ValueList list;
    for (const Line& l : lines)
        list.emplace_back(map({{"t", l.t}, {"x", l.x}, {"y", l.y}, {"w", l.w}, {"h", l.h}}));
    return map({{"width", 1440.0}, {"height", 900.0}, {"lines", std::move(list)}});
}

class AgentScreenTest : public AgentTest {
protected:
    AgentScreenTest()
    {
        host.answer("lastApp", "Firefox");
        host.answer("ocrScreen", screen({{"Enviar", 10, 20, 60, 10}}));
        host.answer("click", true);
        host.answer("typeText", true);
        host.answer("pressKey", true);
    }

    // The host methods that act in the application (everything but asking who is in front).
    QStringList acted() const
    {
        QStringList methods = host.methods();
        methods.removeAll("lastApp");
        return methods;
    }
};

// The four actions that work inside another application.
struct InApp {
    QString type, arg, verb, refusal;
    QStringList acts;
};
const InApp kInApp[] = {
    {"look", "qué hay", "ver", "El usuario no permite ver \"Firefox\".", {"ocrScreen"}},
    {"click_text", "Enviar", "tocar", "El usuario no permite tocar \"Firefox\".", {"ocrScreen", "click"}},
    {"type_text", "hola", "escribir", "El usuario no permite escribir ahí.", {"typeText"}},
    {"press_key", "cmd+t", "usar el teclado", "El usuario no permite usar el teclado ahí.", {"pressKey"}},
};

} // namespace

TEST_F(AgentScreenTest, NothingActsInAnotherAppWithoutConsent)
{
    for (const InApp& a : kInApp) {
        SCOPED_TRACE(a.type.toStdString());
        auto reset = [&](const QString& stored) {
            settings.update([&] { settings.consents.clear(); if (!stored.isEmpty()) settings.consents["Firefox"] = stored; });
            agent.clearHistory();
            controller.asks.clear();
            host.calls.clear();
        };
        auto asked = [&] {
            QStringList out;
            for (const auto& ask : controller.asks)
                out << ask.target + "/" + ask.verb;
            return out;
        };
        const QStringList once{"Firefox/" + a.verb};

        // "never" stored: refused without asking, nothing done.
        reset("never");
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_TRUE(controller.asks.empty());
        EXPECT_TRUE(acted().isEmpty());

        // "always" stored: done without asking.
        reset("always");
        EXPECT_NE(run(a.type, a.arg).value, a.refusal);
        EXPECT_TRUE(controller.asks.empty());
        EXPECT_EQ(acted(), a.acts);

        // "no": refused this time, asked again next time, nothing stored.
        reset("");
        controller.answers = {Consent::no, Consent::no};
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(asked(), once + once);
        EXPECT_TRUE(acted().isEmpty());
        EXPECT_TRUE(settings.consents.isEmpty());

        // "never": refused, stored, and honoured later without asking.
        reset("");
        controller.answers = {Consent::never};
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(asked(), once);
        EXPECT_EQ(settings.consents.value("Firefox"), "never");
        EXPECT_EQ(preferences.values.value("consents").toString(), R"({"Firefox":"never"})");
        EXPECT_TRUE(acted().isEmpty());

        // "once": allowed for the rest of the turn only.
        reset("");
        controller.answers = {Consent::once, Consent::no};
        EXPECT_NE(run(a.type, a.arg).value, a.refusal);
        EXPECT_NE(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(asked(), once);
        EXPECT_EQ(acted(), a.acts + a.acts);
        EXPECT_TRUE(settings.consents.isEmpty());
        agent.clearHistory();
        EXPECT_EQ(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(asked(), once + once);

        // "always": allowed and stored.
        reset("");
        controller.answers = {Consent::always};
        EXPECT_NE(run(a.type, a.arg).value, a.refusal);
        agent.clearHistory();
        EXPECT_NE(run(a.type, a.arg).value, a.refusal);
        EXPECT_EQ(asked(), once);
        EXPECT_EQ(settings.consents.value("Firefox"), "always");
    }
}

TEST_F(AgentScreenTest, WithoutAFrontAppConsentIsAskedForTheWholeScreen)
{
    for (const Value& none : {Value(), Value("")}) {
        host.answer("lastApp", none);
        controller.asks.clear();
        EXPECT_EQ(run("look", "").value, "El usuario no permite ver \"tu pantalla\".");
        ASSERT_EQ(controller.asks.size(), 1u);
        EXPECT_EQ(controller.asks[0].target, "tu pantalla");
    }
    host.scripts.erase("lastApp");   // a host without the method knows no app either
    controller.answers = {Consent::once};
    EXPECT_TRUE(run("look", "").value.startsWith("PANTALLA (app: tu pantalla)."));
}

TEST_F(AgentScreenTest, LookGivesTheModelTheScreenText)
{
    settings.update([&] { settings.consents["Firefox"] = "always"; });
    const QString long3000 = QString(1000, 'a') + "\n" + QString(1999, 'b');
    struct Case {
        Value reply;
        QString result;
    };
    const Case cases[] = {
        {screen({{"Archivo", 0, 0, 1, 1}, {"Guardar como…", 0, 9, 1, 1}}),
         "PANTALLA (app: Firefox). Texto leído:\nArchivo\nGuardar como…"},
        {screen({}), "PANTALLA (app: Firefox). Texto leído:\n(no se leyó texto)"},
        {screen({{QString(1000, 'a'), 0, 0, 1, 1}, {QString(1999, 'b'), 0, 0, 1, 1}}),
         "PANTALLA (app: Firefox). Texto leído:\n" + long3000.left(2500) + "\u2026"},
        {screen({{QString(2500, 'c'), 0, 0, 1, 1}}), "PANTALLA (app: Firefox). Texto leído:\n" + QString(2500, 'c')},
        {Value(), "No tengo permiso de Grabación de pantalla. Dile al usuario que lo active en Ajustes."},
    };
    for (const Case& c : cases) {
        host.answer("ocrScreen", c.reply);
        EXPECT_EQ(run("look", "¿qué pone?").value, c.result);
    }
    host.fail("ocrScreen");
    EXPECT_EQ(run("look", "").value, "No tengo permiso de Grabación de pantalla. Dile al usuario que lo active en Ajustes.");
    host.scripts.erase("ocrScreen");
    EXPECT_EQ(run("look", "").value, "Error: Exception: El sistema no sabe leer la pantalla");
}

TEST_F(AgentScreenTest, ClickTextPicksTheBestLineAndClicksOnTheWordsItMatched)
{
    settings.update([&] { settings.consents["Firefox"] = "always"; });
    struct Case {
        QString target;
        std::vector<Line> lines;
        std::optional<std::pair<double, double>> at;
        QString result;
        double xSlack = 0;   // a partial match is clicked somewhere on its words
    };
    const Case cases[] = {
        {"Enviar", {{"Enviar mensaje", 0, 0, 100, 20}, {"enviar", 200, 300, 40, 10}}, {{220, 305}}, "Pulsé \"enviar\"."},
        // "Enviar" is the left half of "Enviar ahora": x 10 to 50.
        {"Enviar", {{"Reenviar", 0, 0, 100, 20}, {"Enviar ahora", 10, 50, 80, 30}}, {{30, 65}}, "Pulsé \"Enviar ahora\".", 20},
        {"Enviar", {{"Enviar", 0, 0, 10, 10}, {"Enviar", 100, 100, 10, 10}}, {{5, 5}}, "Pulsé \"Enviar\"."},
        {"¡Guardar!", {{"Reenviar", 0, 0, 1, 1}, {"GUARDAR.", 2, 4, 6, 8}}, {{5, 8}}, "Pulsé \"GUARDAR.\"."},
        {"Borrar", {{"Enviar", 0, 0, 1, 1}}, std::nullopt, "No vi \"Borrar\" en la pantalla."},
        {"¿?", {{"Enviar", 0, 0, 1, 1}}, std::nullopt, "No vi \"¿?\" en la pantalla."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        host.answer("ocrScreen", screen(c.lines));
        host.calls.clear();
        const auto [result, ms] = run("click_text", c.target);
        EXPECT_EQ(result, c.result);
        const auto* click = host.last("click");
        if (c.at) {
            ASSERT_TRUE(click);
            const Value& x = click->arguments[QStringLiteral("x")];
            EXPECT_NEAR(x.toNumber().value_or(-1), c.at->first, c.xSlack);
            EXPECT_EQ(click->arguments, Value(map({{"x", x}, {"y", c.at->second}, {"double", false}})));
            EXPECT_EQ(ms, 700);
        } else {
            EXPECT_FALSE(click);
        }
    }
    host.answer("ocrScreen", screen({{"Enviar", 0, 0, 1, 1}}));
    host.answer("click", false);
    EXPECT_EQ(run("click_text", "enviar").value, "No pude hacer clic: falta el permiso de Accesibilidad.");
    host.fail("ocrScreen");
    EXPECT_EQ(run("click_text", "enviar").value, "Sin permiso de Grabación de pantalla.");
}

TEST_F(AgentScreenTest, TypingAndKeysGoToTheHost)
{
    settings.update([&] { settings.consents["Firefox"] = "always"; });
    const std::tuple<QString, QString, QStringList> keys[] = {
        {"cmd+t", "t", {"cmd"}},
        {"Cmd + Shift + Return", "return", {"cmd", "shift"}},
        {"escape", "escape", {}},
    };
    for (const auto& [arg, key, mods] : keys) {
        EXPECT_EQ(run("press_key", arg).value, "Tecla pulsada.");
        ValueList modList;
        for (const QString& m : mods)
            modList.emplace_back(m);
        EXPECT_EQ(host.last("pressKey")->arguments, Value(map({{"key", key}, {"mods", modList}})));
    }
    EXPECT_EQ(run("type_text", "Hola, ¿qué tal?").value, "Texto escrito.");
    EXPECT_EQ(host.last("typeText")->arguments, Value(map({{"text", "Hola, ¿qué tal?"}})));

    host.answer("pressKey", false);
    host.answer("typeText", false);
    EXPECT_EQ(run("press_key", "tab").value, "No pude pulsar esa tecla (¿permiso de Accesibilidad?).");
    EXPECT_EQ(run("type_text", "x").value, "Falta el permiso de Accesibilidad.");
    host.answer("typeText", "yes");
    EXPECT_EQ(run("type_text", "x").value, "Error: Exception: Respuesta inesperada del sistema a \"typeText\"");
}
