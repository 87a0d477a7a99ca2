// One turn at a time and a stop that works, as the user sees them: the real app and host on a
// desktop with a window manager, real X11 input, and a scripted model.
#include "tests/e2e/desktop_session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quib;
using namespace quib::test;

namespace {

using nlohmann::ordered_json;

const char* const kStory = "Había una vez un dragón pequeñito que vivía en una cueva junto al mar y que cada "
                           "mañana contaba las olas para no aburrirse.";

ordered_json reply(const QString& say, std::initializer_list<ordered_json> actions = {})
{
    ordered_json list = ordered_json::array();
    for (const ordered_json& a : actions)
        list.push_back(a);
    const ordered_json content{{"say", say.toStdString()}, {"actions", list}, {"continue", false}};
    return ordered_json{{"content", content.dump()}};
}

ordered_json action(const char* type, const char* arg)
{
    return ordered_json{{"type", type}, {"arg", arg}};
}

QByteArray script()
{
    return QByteArray::fromStdString(ordered_json::array({
                                                             reply(kStory, {action("wait", "6")}),
                                                             reply("Vale, pongo música."),
                                                             reply(kStory, {action("open_url", "example.org")}),
                                                             reply(kStory, {action("open_url", "example.net")}),
                                                         })
                                         .dump());
}

QWidget* character()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("quib::CharacterArea") && widget->isVisible())
            return widget;
    return nullptr;
}

QMenu* trayMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget);
            menu && !menu->actions().isEmpty() && menu->actions()[0]->text() == "Despertar a Quib")
            return menu;
    return nullptr;
}

} // namespace

TEST(StopEndToEnd, RequestsWaitForTheTurnAndATapStopsQuib)
{
    DesktopSession quib(script(), {{"listen", true}});
    ASSERT_TRUE(quib.start());
    // The recogniser's model in place from now on (empty: there is no microphone to feed it).
    const QString model =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ai/speech/es-ES/am/final.mdl";
    QDir().mkpath(QFileInfo(model).absolutePath());
    QFile(model).open(QIODevice::WriteOnly);

    // 1. While Quib tells its story, what it hears is not a new turn.
    ASSERT_TRUE(quib.ask("cuéntame un cuento"));
    ASSERT_TRUE(quib.waitForText("Había una vez"));
    quib.hostEvent("speech", channel::map({{"kind", "final"}, {"text", "abre el correo"}}));
    ASSERT_TRUE(quib.waitForText("Espera, que termino.", 3000));
    QTest::qWait(500); // drawn
    quib.shoot("espera-que-termino");

    // 2. Done speaking (speech is off: the story takes its estimated 7 s), it waits out its
    // action; a request typed meanwhile stays in the row until the turn is over.
    QTest::qWait(7500);
    ASSERT_TRUE(quib.ask("y luego pon música"));
    ASSERT_TRUE(quib.waitForText("Lo envío en cuanto termine.", 3000));
    QTest::qWait(500);
    quib.shoot("typed-request-waits");
    ASSERT_TRUE(quib.waitForText("Vale, pongo música.", 15000));
    EXPECT_EQ(quib.modelRequests().size(), 2);
    QTest::qWait(500);
    quib.shoot("typed-request-sent");
    QTest::qWait(3500);

    // 3. A tap while it speaks: silent, and the reply's action never runs.
    ASSERT_TRUE(quib.ask("otra historia"));
    ASSERT_TRUE(quib.waitForText("Había una vez"));
    QTest::qWait(300);
    QMenu* menu = trayMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(1180, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(300);
    quib.shoot("tray-callar-a-quib");
    menu->hide();
    QTest::qWait(200);
    QWidget* quibArea = character();
    ASSERT_NE(quibArea, nullptr);
    quib.shoot("speaking-before-tap");
    quib.click(quibArea);
    QTest::qWait(1500);
    quib.shoot("stopped-by-tap");
    QTest::qWait(8000); // past the story's time: its action would have run by now
    for (const QStringList& call : quib.desktop().calls())
        EXPECT_NE(call.first(), "xdg-open") << call.join(' ').toStdString();
    EXPECT_EQ(quib.modelRequests().size(), 3);

    // 4. Escape in Quib's window (active since the request was typed there) does the same.
    ASSERT_TRUE(quib.ask("y otra más"));
    ASSERT_TRUE(quib.waitForText("Había una vez"));
    QTest::qWait(500);
    quib.pressKey("escape");
    QTest::qWait(9000);
    for (const QStringList& call : quib.desktop().calls())
        EXPECT_NE(call.first(), "xdg-open") << call.join(' ').toStdString();
    EXPECT_EQ(quib.modelRequests().size(), 4);
}
