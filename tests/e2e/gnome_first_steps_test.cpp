// A new user's first steps on GNOME: the real app and host on a headless GNOME Shell
// (with_gnome.sh), another application that tells the accessibility tree nothing (so the screen
// is looked at through GNOME's Screenshot portal), and a scripted model. Each of the desktop's
// first-time questions is told by Quib before GNOME asks it, and answered as a user would; then
// a click and typing reach the other application. Skips where GNOME Shell is not installed.
#include "tests/e2e/desktop_session.h"
#include "tests/support/mutter_hand.h"
#include "tests/support/other_app.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace quib;
using namespace quib::test;

namespace {

using nlohmann::ordered_json;

QByteArray script()
{
    const auto step = [](const char* say, const char* type, const char* arg, bool more) {
        ordered_json actions = ordered_json::array();
        if (type)
            actions.push_back({{"type", type}, {"arg", arg}});
        return ordered_json{{"content", ordered_json{{"say", say}, {"actions", actions}, {"continue", more}}.dump()}};
    };
    return QByteArray::fromStdString(
        ordered_json::array(
            {step("", "look", "qué pone", true), step("Pone una lista de la compra.", nullptr, "", false),
             step("", "click_text", "Enviar", true), step("Listo, he pulsado Enviar.", nullptr, "", false),
             step("", "type_text", "hola", true), step("Escrito.", nullptr, "", false)})
            .dump());
}

// The whole screen as GNOME shows it, dialogs included, into $QUIB_SHOTS (where the shell lets its
// own screenshot call be used: QUIB_GNOME_PICTURES).
void shot(const QString& name)
{
    static int count = 0;
    const QString folder = qEnvironmentVariable("QUIB_SHOTS");
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty("QUIB_GNOME_PICTURES"))
        return;
    QDir().mkpath(folder);
    QTest::qWait(700); // Quib paints what it shows now; the call below holds its event loop
    const QString file =
        QStringLiteral("%1/gnome-%2-%3.png").arg(folder).arg(++count, 2, 10, QLatin1Char('0')).arg(name);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
    call.setArguments({false, false, file});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("no picture %s: %s", qPrintable(name), qPrintable(reply.errorMessage()));
}

// Once Quib has finished saying `line` (its bubble may stay while the dialog is open), GNOME's
// dialog comes: a moment to draw it.
void saidThenDialog(const DesktopSession& quib, const QString& line)
{
    QTest::qWaitFor([&] { return !quib.texts().join(QLatin1Char(' ')).contains(line); }, 12000);
    QTest::qWait(2500);
}

void press(MutterHand& hand, uint keysym, bool shift = false)
{
    if (shift)
        hand.keyDown(0xffe1, true);
    hand.key(keysym);
    if (shift)
        hand.keyDown(0xffe1, false);
    QTest::qWait(300);
}

} // namespace

TEST(GnomeFirstSteps, EachQuestionIsToldBeforeGnomeAsksItThenAClickAndTypingReachTheApplication)
{
    if (const char* missing = std::getenv("QUIB_DESKTOP_MISSING"))
        GTEST_SKIP() << missing;
    MutterHand hand;
    hand.key(0xff1b); // out of the overview
    QTest::qWait(500);
    // The launcher allows screenshots for its own tests: a new user has never been asked.
    QDBusMessage forget = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                         QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("Delete"));
    forget.setArguments({QStringLiteral("screenshot"), QStringLiteral("screenshot")});
    QDBusConnection::sessionBus().call(forget, QDBus::Block, 5000);

    // A native application with a list and a button, in front.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    OtherApp notes(QStringLiteral("Notas"), QRect(0, 0, 1000, 700),
                   QStringLiteral("LISTA DE LA COMPRA\nPan, leche, huevos\nEnviar"));
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(notes.waitReady(20000));

    DesktopSession quib(script());
    ASSERT_TRUE(quib.start());
    hand.click(300, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.focused(); }, 5000));
    shot("quib-sobre-notas");

    // First look: Quib's own question, then what GNOME will ask, then GNOME's question.
    ASSERT_TRUE(quib.ask(QStringLiteral("qué pone en mi pantalla")));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("¿Me das permiso para ver")));
    shot("permiso-ver");
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    const QString screenLine = QStringLiteral("GNOME te va a preguntar una vez si me dejas ver la pantalla");
    ASSERT_TRUE(quib.waitForText(screenLine));
    shot("aviso-pantalla");
    saidThenDialog(quib, screenLine);
    shot("gnome-pregunta-pantalla");
    press(hand, 0xff09); // "Allow"
    press(hand, 0xff0d);
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Pone una lista de la compra.")));
    shot("respuesta-mirar");

    // First click: the remote-desktop session, once, after Quib says what to switch on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quib.ask(QStringLiteral("pulsa Enviar")); }, 30000));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("¿Me das permiso para tocar")));
    shot("permiso-tocar");
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    const int clicksBefore = notes.clicks();
    const QString inputLine = QStringLiteral("GNOME te va a preguntar si me dejas usar el teclado y el ratón");
    ASSERT_TRUE(quib.waitForText(inputLine));
    shot("aviso-control");
    saidThenDialog(quib, inputLine);
    shot("gnome-pregunta-control");
    press(hand, 0xff09);
    press(hand, 0x20); // "Allow remote interaction" on
    press(hand, 0xff09, true);
    press(hand, 0xff09, true);
    shot("gnome-pregunta-control-activada");
    press(hand, 0xff0d); // Share
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Listo, he pulsado Enviar.")));
    EXPECT_EQ(notes.clicks(), clicksBefore + 1);
    shot("clic-hecho");

    // Typing in an application that tells the accessibility tree about its windows (as GTK
    // ones do): Quib knows it was in front and names it. Asked through Quib's input row, Quib
    // has the keyboard, and GNOME lets no program give it back: Quib asks the user to bring
    // the application forward, waits, and types there through the same session.
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    OtherApp mail(QStringLiteral("Correo"), QRect(300, 200, 900, 500), QStringLiteral("Mensaje nuevo"));
    qputenv("QT_QPA_PLATFORM", platform);
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    ASSERT_TRUE(mail.waitReady(20000));
    QTest::qWait(1000);
    hand.click(700, 450);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mail.focused(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quib.ask(QStringLiteral("escribe hola")); }, 30000));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("¿Me das permiso para escribir «Correo»?")))
        << ordered_json::parse(quib.modelRequests().last().toStdString())["messages"]
               .back()["content"]
               .get<std::string>();
    shot("permiso-escribir");
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Pon «Correo» delante, tocándola, y sigo.")));
    shot("pon-delante");
    hand.click(700, 450);
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Escrito.")));
    EXPECT_TRUE(mail.typed().endsWith(QStringLiteral("hola"))) << qPrintable(mail.typed());
    shot("escrito");
}
