// "Pulsa Guardar" over a local page in the browser: the real app and host on a desktop with a
// window manager and an accessibility bus, firefox-esr in a process of its own (started once the
// user switched applications' accessibility on), and a scripted model. The button the page's tree
// names is framed and pressed, the page reacts, and the model hears which way the click went. A
// program of its own: one Quib session a process.
#include "host/a11y/a11y_switch.h"
#include "host/a11y/atspi_bus.h"
#include "host/a11y/tree_reader.h"
#include "host/a11y/x11_window_facts.h"
#include "host/x11/x_connection.h"
#include "tests/e2e/desktop_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using namespace quib;
using namespace quib::test;

using nlohmann::ordered_json;

// "Pulsa Guardar" over a local page in the browser: its button, named by the page's tree.
TEST(BrowserPress, APageButtonIsPressedInTheBrowser)
{
    const ordered_json press{{"say", ""},
                             {"actions", ordered_json::array({{{"type", "click_text"}, {"arg", "Guardar"}}})},
                             {"continue", true}};
    const ordered_json pressed{
        {"say", "Listo, he pulsado Guardar."}, {"actions", ordered_json::array()}, {"continue", false}};
    DesktopSession quib(QByteArray::fromStdString(
        ordered_json::array({ordered_json{{"content", press.dump()}}, ordered_json{{"content", pressed.dump()}}})
            .dump()));
    ASSERT_TRUE(quib.start());

    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("borrador.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><html lang=es><meta charset=utf-8><title>Borrador</title>"
               "<body style='font:20px DejaVu Sans'><h1>Carta al casero</h1>"
               "<p>Le escribo para comunicarle que el grifo de la cocina sigue goteando.</p>"
               "<button style='font:20px DejaVu Sans' onclick=\"document.title='Guardado'\">Guardar</button>"
               "</body></html>");
    page.close();
    QFile prefs(dir.filePath(QStringLiteral("perfil/user.js")));
    QDir().mkpath(dir.filePath(QStringLiteral("perfil")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n");
    prefs.close();
    // The browser publishes its tree only where the desktop's switch was on as it started: the
    // user switched it on in the permissions list.
    A11ySwitch treesOn;
    bool switched = false;
    treesOn.enable([&] { switched = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return switched && treesOn.enabled() == true; }, 5000));
    QProcess firefox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    firefox.setProcessEnvironment(environment);
    firefox.setStandardErrorFile(QProcess::nullDevice());
    firefox.start(QStringLiteral("firefox-esr"),
                  {"--no-remote", "--new-instance", "--profile", dir.filePath(QStringLiteral("perfil")),
                   QUrl::fromLocalFile(page.fileName()).toString()});
    XConnection x;
    const auto title = [&] {
        const auto facts = x11WindowFacts(x, quib.activeWindow());
        return facts && facts->pid == firefox.processId() ? facts->title : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return title().startsWith(QStringLiteral("Borrador")); }, 60000));
    ASSERT_TRUE(quib.waitInFront(quib.activeWindow()));
    // The page's own part of the tree comes a while after the browser joined the bus.
    AtspiBus bus;
    TreeReader tree(bus);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::optional<TreeOutcome> outcome;
            tree.read(*x11WindowFacts(x, quib.activeWindow()), [&](TreeOutcome got) { outcome = std::move(got); });
            if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 5000))
                return false;
            const auto* text = std::get_if<TreeText>(&*outcome);
            return text && std::any_of(text->lines.begin(), text->lines.end(),
                                       [](const ScreenTextLine& line) { return line.t == QStringLiteral("Guardar"); });
        },
        60000));
    quib.shoot(QStringLiteral("a11y-firefox-pagina"));

    ASSERT_TRUE(quib.ask(QStringLiteral("pulsa Guardar")));
    QTest::qWait(1500);
    quib.shoot(QStringLiteral("a11y-firefox-permiso"));
    ASSERT_TRUE(quib.answer(QStringLiteral("Sí, esta vez")));
    QTest::qWait(300);
    quib.shoot(QStringLiteral("a11y-firefox-marco"));
    // The page's own reaction, and the model told which way the click went.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title().startsWith(QStringLiteral("Guardado")); }, 10000))
        << title().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quib.modelRequests().size() >= 2; }, 20000));
    const QString clicked =
        QString::fromStdString(ordered_json::parse(quib.modelRequests().last().toStdString())["messages"]
                                   .back()["content"]
                                   .get<std::string>());
    EXPECT_TRUE(clicked.contains(QStringLiteral("Pulsé"))) << clicked.toStdString();
    std::printf("click told to the model: %s\n", clicked.section(QLatin1Char('\n'), 1, 1).toUtf8().constData());

    ASSERT_TRUE(quib.waitForText(QStringLiteral("Listo, he pulsado Guardar.")));
    quib.shoot(QStringLiteral("a11y-firefox-hecho"));
    firefox.kill();
    firefox.waitForFinished();
}
