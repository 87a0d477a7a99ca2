// "¿Qué pone en mi pantalla?" and "pulsa Guardar" over a GTK dialog: the real app and host on a
// desktop with a window manager and an accessibility bus, zenity in a process of its own, and a
// scripted model. The dialog's text reaches the model from its accessibility tree, said so, and
// between the marks of outside text; its button is pressed.
#include "host/a11y/atspi_bus.h"
#include "host/a11y/x11_window_facts.h"
#include "host/x11/x_connection.h"
#include "tests/e2e/desktop_session.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quib;
using namespace quib::test;

namespace {

using nlohmann::ordered_json;

const QString kQuestion = QStringLiteral("¿Quieres guardar los cambios del informe trimestral antes de cerrar?");

QByteArray script()
{
    const ordered_json look{
        {"say", ""}, {"actions", ordered_json::array({{{"type", "look"}, {"arg", "qué pone"}}})}, {"continue", true}};
    const ordered_json tell{{"say", "Te pregunta si quieres guardar los cambios del informe; puedes Guardar o "
                                    "Descartar."},
                            {"actions", ordered_json::array()},
                            {"continue", false}};
    const ordered_json press{{"say", ""},
                             {"actions", ordered_json::array({{{"type", "click_text"}, {"arg", "Guardar"}}})},
                             {"continue", true}};
    const ordered_json pressed{
        {"say", "Listo, he pulsado Guardar."}, {"actions", ordered_json::array()}, {"continue", false}};
    const ordered_json replies =
        ordered_json::array({ordered_json{{"content", look.dump()}}, ordered_json{{"content", tell.dump()}},
                             ordered_json{{"content", press.dump()}}, ordered_json{{"content", pressed.dump()}}});
    return QByteArray::fromStdString(replies.dump());
}

// Whether an application of process `pid` has joined the accessibility bus.
bool onAccessibilityBus(qint64 pid)
{
    static AtspiBus bus;
    std::optional<bool> found;
    QCoro::connect(
        [](qint64 wanted) -> QCoro::Task<bool> {
            if (!co_await bus.connect())
                co_return false;
            QCoro::Task<QDBusMessage> listed =
                bus.call(registryRoot(), QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
            const QDBusMessage reply = co_await listed;
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                co_return false;
            const auto apps = reply.arguments().constFirst().value<QDBusArgument>();
            std::vector<QString> services;
            apps.beginArray();
            while (!apps.atEnd()) {
                QString service;
                QDBusObjectPath path;
                apps.beginStructure();
                apps >> service >> path;
                apps.endStructure();
                services.push_back(service);
            }
            apps.endArray();
            for (const QString& service : services)
                if (co_await bus.processOf(service) == wanted)
                    co_return true;
            co_return false;
        }(pid),
        qApp, [&](bool there) { found = there; });
    QTest::qWaitFor([&] { return found.has_value(); }, 5000);
    return found.value_or(false);
}

// zenity's question with "Guardar" and "Descartar", on GTK's own data.
void startDialog(QProcess& zenity)
{
    // The session keeps Quib away from the machine's applications; GTK needs the system's own
    // data (its image loaders' file types).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    zenity.setProcessEnvironment(environment);
    zenity.setStandardErrorFile(QProcess::nullDevice());
    zenity.start(QStringLiteral("zenity"), {"--question", "--title=Cambios sin guardar", "--text=" + kQuestion,
                                            "--ok-label=Guardar", "--cancel-label=Descartar"});
}

} // namespace

TEST(LookThroughTree, ADialogIsReadFromItsTreeAndItsButtonPressed)
{
    DesktopSession quib(script());
    ASSERT_TRUE(quib.start());

    QProcess zenity;
    startDialog(zenity);
    // The dialog's window is the active one, and Quib has seen it come to the front.
    XConnection x;
    const auto dialogActive = [&] {
        const auto facts = x11WindowFacts(x, quib.activeWindow());
        return facts && facts->pid == zenity.processId();
    };
    ASSERT_TRUE(QTest::qWaitFor(dialogActive, 20000));
    ASSERT_TRUE(quib.waitInFront(quib.activeWindow()));
    // Its application is on the accessibility bus before Quib is asked (a busy machine may take
    // a while to draw it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return onAccessibilityBus(zenity.processId()); }, 20000));
    QTest::qWait(300); // and has drawn what it registered
    quib.shoot(QStringLiteral("a11y-dialogo"));

    ASSERT_TRUE(quib.ask(QStringLiteral("qué pone en mi pantalla")));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("¿Me das permiso para ver «Zenity»?")));
    quib.shoot(QStringLiteral("a11y-permiso"));
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Te pregunta si quieres guardar los cambios del informe; puedes "
                                                "Guardar o Descartar.")));
    quib.shoot(QStringLiteral("a11y-respuesta"));

    // The model's second request carries the look's result.
    const QList<QByteArray> requests = quib.modelRequests();
    ASSERT_GE(requests.size(), 2);
    const QString result = QString::fromStdString(
        ordered_json::parse(requests.last().toStdString())["messages"].back()["content"].get<std::string>());
    EXPECT_TRUE(result.contains(QStringLiteral("PANTALLA (app: Zenity). Texto leído del árbol de accesibilidad entre "
                                               "⟦INICIO⟧ y ⟦FIN⟧.")))
        << result.toStdString();
    const qsizetype begin = result.indexOf(QStringLiteral("⟦INICIO⟧\n"));
    const qsizetype question = result.indexOf(kQuestion);
    EXPECT_GE(begin, 0);
    EXPECT_GT(question, begin);
    EXPECT_GT(result.indexOf(QStringLiteral("Guardar"), question), question);
    EXPECT_GT(result.lastIndexOf(QStringLiteral("\n⟦FIN⟧")), question);

    // "Pulsa Guardar": the button the tree names is pressed, and the dialog answers yes.
    // Once it has finished saying the reply (a tap while it speaks only silences it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return quib.ask(QStringLiteral("pulsa Guardar")); }, 30000));
    ASSERT_TRUE(quib.waitForText(QStringLiteral("¿Me das permiso para tocar «Zenity»?")));
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    QTest::qWait(300);
    quib.shoot(QStringLiteral("a11y-pulsa-guardar-marco"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return zenity.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(zenity.exitCode(), 0);
    ASSERT_TRUE(quib.waitForText(QStringLiteral("Listo, he pulsado Guardar.")));
    quib.shoot(QStringLiteral("a11y-pulsa-guardar-hecho"));
    const QString clicked =
        QString::fromStdString(ordered_json::parse(quib.modelRequests().last().toStdString())["messages"]
                                   .back()["content"]
                                   .get<std::string>());
    // The model hears the button was pressed by its own action.
    EXPECT_TRUE(clicked.contains(QStringLiteral("Pulsé, por su propia acción en el árbol de accesibilidad")))
        << clicked.toStdString();
}
