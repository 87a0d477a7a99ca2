// The desktop's own questions on Wayland (its portals) and a desktop that lets no program raise
// another's window: what the user hears before and after, and that nothing loops.
#include "tests/app/agent/agent_fixture.h"

#include <QRegularExpression>

using namespace quib;
using namespace quib::test;
using channel::map;
using channel::Value;
using channel::ValueList;

namespace {

constexpr std::int64_t kEditorWindow = 3;

const QString kGnomeScreen = "GNOME te va a preguntar una vez si me dejas ver la pantalla: pulsa «Permitir». "
                             "No volverá a preguntarlo.";
const QString kGnomeInput = "GNOME te va a preguntar si me dejas usar el teclado y el ratón: activa «Permitir la "
                            "interacción remota» y pulsa «Compartir».";
const QString kGnomeNoDevices = "GNOME no me ha dado el teclado ni el ratón: «Permitir la interacción remota» estaba "
                                "apagado. Te lo volveré a preguntar la próxima vez que haga falta; actívalo antes de "
                                "pulsar «Compartir».";

class DesktopQuestionsTest : public AgentTest {
protected:
    DesktopQuestionsTest() : desktop_(qgetenv("XDG_CURRENT_DESKTOP"))
    {
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        host.answer("lastAppWindow", map({{"name", QStringLiteral("Editor de texto")}, {"window", kEditorWindow}}));
        host.answer("focusApp", true);
        host.answer("typeText", true);
        host.answer("pressKey", true);
        settings.update([&] {
            for (const char* verb : {"ver", "tocar", "escribir", "usar el teclado"})
                settings.consents.set("Editor de texto", verb, "always");
        });
    }
    ~DesktopQuestionsTest() override { qputenv("XDG_CURRENT_DESKTOP", desktop_); }

    // `method` fails as not asked until the desktop has let input through.
    void needsAccess(const QString& method)
    {
        host.answerBy(method, [this](const Value&, const channel::MethodReply& reply) {
            if (inputAllowed)
                return reply.success(true);
            reply.error(QStringLiteral("NOT_ASKED"));
        });
    }
    // How the desktop answers its dialog: allowed, or an error code ("NO_DEVICES", "REFUSED").
    void desktopAnswers(const QString& code)
    {
        host.answerBy("requestInputAccess", [this, code](const Value&, const channel::MethodReply& reply) {
            if (!code.isEmpty())
                return reply.error(code);
            inputAllowed = true;
            reply.success(true);
        });
    }
    int count(const QString& method) const { return int(host.methods().count(method)); }

    bool inputAllowed = false;

private:
    QByteArray desktop_;
};

} // namespace

// Before the first look the user hears that GNOME will ask once; the reading waits for that, and
// later looks in the same run are not held back or explained again.
TEST_F(DesktopQuestionsTest, TheScreenQuestionIsToldOnceBeforeTheFirstLook)
{
    const Value text = map(
        {{"width", 1440.0},
         {"height", 900.0},
         {"lines", ValueList{map({{"t", QStringLiteral("Hola")}, {"x", 0.0}, {"y", 0.0}, {"w", 10.0}, {"h", 10.0}})}}});
    host.answerBy("ocrScreen", [&](const Value& args, const channel::MethodReply& reply) {
        if (args[QStringLiteral("holdQuestion")].toBool().value_or(false))
            return reply.error(QStringLiteral("NOT_ASKED"));
        reply.success(text);
    });
    EXPECT_TRUE(run("look", "").value.contains("Hola"));
    EXPECT_EQ(controller.said, QStringList{kGnomeScreen});
    EXPECT_EQ(count("ocrScreen"), 2); // held, then read once told

    controller.said.clear();
    EXPECT_TRUE(run("look", "").value.contains("Hola"));
    EXPECT_TRUE(controller.said.isEmpty());
    EXPECT_EQ(count("ocrScreen"), 3);
    EXPECT_EQ(host.last("ocrScreen")->arguments, Value(map({{"window", kEditorWindow}})));
}

// The first act that needs input: the user hears what GNOME's dialog needs, the desktop is asked
// once, and the act follows; the session then serves every later act without a question.
TEST_F(DesktopQuestionsTest, TheFirstInputActExplainsAsksOnceAndGoesOn)
{
    for (const char* method : {"typeText", "pressKey"})
        needsAccess(method);
    desktopAnswers({});
    EXPECT_EQ(run("type_text", "hola").value, "Texto escrito.");
    EXPECT_EQ(controller.said, QStringList{kGnomeInput});
    EXPECT_EQ(host.methods().filter(QRegularExpression("typeText|requestInputAccess")),
              QStringList({"typeText", "requestInputAccess", "typeText"}));

    controller.said.clear();
    EXPECT_EQ(run("press_key", "ctrl+s").value, "Tecla pulsada.");
    EXPECT_TRUE(controller.said.isEmpty());
    EXPECT_EQ(count("requestInputAccess"), 1);
}

// What the desktop's answer left out is told as exactly that, with the way to fix it, and asked
// again at the next act, one question per act, never in a loop.
TEST_F(DesktopQuestionsTest, AnAnswerWithoutInputIsToldAndAskedAgainOnlyAtTheNextAct)
{
    struct Case {
        QString code;
        QStringList said;
        QString result;
    };
    const Case cases[] = {
        {"NO_DEVICES",
         {kGnomeInput, kGnomeNoDevices},
         "No pude pulsar esa tecla: el escritorio no me dio el teclado ni el ratón; ya le he dicho al usuario cómo "
         "dármelos la próxima vez."},
        {"REFUSED", {kGnomeInput}, "No pude pulsar esa tecla: el usuario dijo que no en el aviso del escritorio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        host.calls.clear();
        controller.said.clear();
        needsAccess("pressKey");
        desktopAnswers(c.code);
        EXPECT_EQ(run("press_key", "ctrl+s").value, c.result);
        EXPECT_EQ(controller.said, c.said);
        EXPECT_EQ(count("requestInputAccess"), 1);
        EXPECT_EQ(count("pressKey"), 1); // nothing sent as if it went through

        // The next act asks again, and this time the switch is on.
        controller.said.clear();
        desktopAnswers({});
        EXPECT_EQ(run("press_key", "ctrl+s").value, "Tecla pulsada.");
        EXPECT_EQ(controller.said, QStringList{kGnomeInput});
        EXPECT_EQ(count("requestInputAccess"), 2);
        inputAllowed = false;
    }
}

// Elsewhere the desktop's dialog has other words: Quib names neither GNOME nor its switch.
TEST_F(DesktopQuestionsTest, OtherDesktopsAreToldInGeneralWords)
{
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    needsAccess("pressKey");
    desktopAnswers("NO_DEVICES");
    run("press_key", "a");
    EXPECT_EQ(controller.said,
              QStringList({"Tu escritorio te va a preguntar si me dejas usar el teclado y el ratón: acéptalo para que "
                           "pueda seguir.",
                           "Tu escritorio no me ha dado el teclado ni el ratón. Te lo volveré a preguntar la próxima "
                           "vez que haga falta; en su aviso, permite el control del teclado y del ratón."}));
}

// Where only the user can bring an application forward, Quib asks for it and waits for it
// (bounded) instead of typing into whatever is in front.
TEST_F(DesktopQuestionsTest, WhereOnlyTheUserCanRaiseAWindowQuibAsksAndWaitsForIt)
{
    int polls = 0;
    int inFrontAfter = 3;
    host.answerBy("focusApp", [&](const Value&, const channel::MethodReply& reply) {
        if (++polls > inFrontAfter)
            return reply.success(true);
        reply.error(QStringLiteral("USER_RAISES"));
    });
    const auto typed = run("type_text", "hola");
    EXPECT_EQ(typed.value, "Texto escrito.");
    EXPECT_EQ(controller.said, QStringList{"Pon «Editor de texto» delante, tocándola, y sigo."});
    EXPECT_EQ(typed.virtualMs, 3 * 500);
    EXPECT_EQ(count("typeText"), 1);

    // Never brought: after the limit nothing is typed anywhere.
    host.calls.clear();
    controller.said.clear();
    polls = 0;
    inFrontAfter = 1000;
    const auto waited = run("type_text", "hola");
    EXPECT_EQ(waited.value, "«Editor de texto» no vino delante a tiempo: no hice nada en ella.");
    EXPECT_EQ(waited.virtualMs, 20000);
    EXPECT_EQ(count("typeText"), 0);
}
